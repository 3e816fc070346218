#pragma once
#include <QObject>

#include "util/singleton.h"

namespace zerlin {

/// The singer catalogue handle. Only its process-wide instance exists so far: the catalogue's
/// requests and answers come with the singer library. GUI thread.
class SingerHandle final : public QObject {
    Q_OBJECT
public:
    explicit SingerHandle(QObject* parent = nullptr) : QObject(parent) {}

    static SingerHandle* GetInstance() { return Singleton<SingerHandle>::GetInstance(); }
};

}  // namespace zerlin

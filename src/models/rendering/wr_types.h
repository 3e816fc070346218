#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

#include "ai/engine/fragment_feature.h"
#include "works/bean/pattern_id.h"

namespace zerlin {

/// Task types: they key the waiting queues and running sets and choose the task class.
enum WRTaskType : int { kWRSingingTask = 0, kWRParameterTask = 1 };

using WRFragmentPtr = std::shared_ptr<FragmentFeature>;
/// Singing pattern → its current fragments in time order.
using WRFragmentMap = QMap<PatternID, QList<WRFragmentPtr>>;
using WRWaitingQueue = QList<WRFragmentPtr>;
/// Task type → fragments waiting for a worker, in start order.
using WRWaitingQueues = QMap<int, WRWaitingQueue>;
/// Fragments handed to a worker, by hash id.
using WRRunningSet = QMap<quint64, WRFragmentPtr>;
using WRRunningSets = QMap<int, WRRunningSet>;
using WRParams = QMap<QString, QVariant>;

}  // namespace zerlin

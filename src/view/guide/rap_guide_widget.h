#pragma once
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zerlin {

/// The dim layer of the rap-singer guide, with that guide's five title-and-text pairs.
/// Closing it ends the material-library demonstration in the track area and the piano roll.
/// GUI thread only.
class RapGuideWidget final : public QWidget {
    Q_OBJECT
public:
    explicit RapGuideWidget(QWidget* parent = nullptr);

    /// The guide's (title, text) pairs in order: the new rap singer, the rap track, the rap
    /// modes, the pitch-trend tool, the material library.
    static QList<QPair<QString, QString>> GuideTexts();
    /// Name of the new rap singer shown in the first title: the catalogue's first rap singer.
    static QString NewRapSingerName();

    QRect highlight;
    QList<QRect> anchor_list;
    /// Cut out anchor_list entries 4 and 5 instead of the highlight.
    bool two_area = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
};

}  // namespace zerlin

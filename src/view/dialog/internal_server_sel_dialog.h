#pragma once
#include <QDialog>
#include <QWidget>

#include <memory>

#include "models/network/debug_server_info.h"

class QCheckBox;
class QLabel;
class QListWidget;

namespace zerlin {

/// One internal server in the server picker: a check box, its description and its endpoints.
/// Deletes itself on close. GUI thread only.
class ItemInternalServer final : public QWidget {
    Q_OBJECT
public:
    ItemInternalServer(std::shared_ptr<DebugServerInfo> server, QWidget* parent);

    std::shared_ptr<DebugServerInfo> server() const { return server_; }
    /// Sets the check box only; the box's own signal still runs `check`.
    void SetChecked(bool checked);
    QCheckBox* check_box() const { return item_cb_; }

signals:
    void SlInternalItemCheck(std::shared_ptr<zerlin::DebugServerInfo> server);

public slots:
    void InitUI();
    void check();

private:
    std::shared_ptr<DebugServerInfo> server_;
    QCheckBox* item_cb_ = nullptr;
    QLabel* description_label_ = nullptr;
    QLabel* meta0_label_ = nullptr;
    QLabel* meta1_label_ = nullptr;
    QLabel* wave_label_ = nullptr;
};

/// For testers: lists the service's internal synthesis servers and, on "确认", points the
/// rendering provider at the ticked one and registers its test singers. At most one row is
/// ticked. No screen of the program opens it. Deletes itself on close. GUI thread only.
class InternalServerSelDialog final : public QDialog {
    Q_OBJECT
public:
    explicit InternalServerSelDialog(QWidget* parent = nullptr);

    QListWidget* list_view() const { return list_view_; }
    std::shared_ptr<DebugServerInfo> chosen() const { return chosen_; }

public slots:
    void OnListItemChecked(std::shared_ptr<zerlin::DebugServerInfo> server);
    void onPost();
    void onCancel();

private:
    void FillList(const QList<std::shared_ptr<DebugServerInfo>>& servers);
    void RegisterSingers(const DebugServerInfo& server) const;

    QListWidget* list_view_ = nullptr;
    std::shared_ptr<DebugServerInfo> chosen_;
};

}  // namespace zerlin

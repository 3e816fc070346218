// The menu bar of the editing window.
#include <QAction>
#include <QDesktopServices>
#include <QDockWidget>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

#include "app/services/chat_module_service.h"
#include "app/services/create_module_service.h"
#include "app/services/top_bar_module_service.h"
#include "app/services/track_module_service.h"
#include "audio/audio_control.h"
#include "center/log_center.h"
#include "center/sensor_center.h"
#include "common/app_constants.h"
#include "document/document.h"
#include "models/model_provider.h"
#include "view/clipboard/zl_clip_board.h"
#include "view/dialog/about_zl_dialog.h"
#include "view/dialog/diagnosis_dialog.h"
#include "view/dialog/feedback_dialog.h"
#include "view/dialog/manual_speed_test_dialog.h"
#include "view/dialog/op_edit_dialog.h"
#include "view/dialog/preferences_setting_dialog.h"
#include "view/dialog/shortcut_key_show_dialog.h"
#include "view/dialog/task_setting_dialogs.h"
#include "view/main/create_main_presenter.h"
#include "view/main/create_main_window.h"
#include "view/piano/keyboard_piano.h"
#include "view/theme/palette.h"
#include "works/bean/singer_list.h"

namespace zerlin {
namespace {

// Builds the menu bar and connects its entries to the window, the document, the clipboard and the
// shared services. InitMenuBar calls one builder per menu, and that order is the order on screen.
// The docks and the on-screen keyboard have to be created first, because the View menu reads and
// connects them while it is built. Edit entries are enabled and disabled by signals, and dock
// entries take their check marks from the docks. The recent and example menus start empty and are
// filled later by the window's work flows.
ModelProvider* Bus() { return ModelProvider::GetInstance(); }

// A portable key text, translated with the action's English name as the disambiguation.
QKeySequence PortableKeys(const char* keys, const char* english) {
    // A translation may replace the keys but must keep the portable form, such as "Ctrl+Y",
    // whatever the interface language. On macOS, Qt reads "Ctrl" in this form as the Command key.
    return QKeySequence(QMenuBar::tr(keys, english), QKeySequence::PortableText);
}

void OpenPage(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

// The menu owns the action, and the receiver is the connection's context, so the connection ends
// when either is destroyed. `slot` may be a member function or a lambda; one without parameters
// simply ignores the checked flag of `triggered`. The action is returned so that the caller can
// add a shortcut or an object name.
template <typename Receiver, typename Slot>
QAction* AddAction(QMenu* menu, const QString& text, Receiver* receiver, Slot slot) {
    auto* action = new QAction(text, menu);
    menu->addAction(action);
    QObject::connect(action, &QAction::triggered, receiver, slot);
    return action;
}

}  // namespace

void CreateMainWindow::InitMenuBar() {
    // The theme names must be macros for string literals: the pieces are joined at compile time,
    // which a variable would not allow.
    menuBar()->setStyleSheet(QStringLiteral(
        "QMenuBar{background-color:" THEME_BUTTON_SECONDARY ";}QMenuBar::item:selected{background-color:" THEME_BASE ";}"
        "QMenuBar::item{color:white;}"));
    InitAppMenu();
    InitFileMenu();
    InitEditMenu();
    InitTrackMenu();
    InitViewMenu();
    InitToolsMenu();
    InitHelpMenu();
}

void CreateMainWindow::InitAppMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(QStringLiteral("Harbelle·Zerlin"));
    QAction* about = AddAction(menu, QStringLiteral("关于Harbelle · Zerlin"), this, [this] {
        auto* dialog = new AboutZLDialog(this);
        dialog->show();
    });
    QAction* preferences = AddAction(menu, tr("偏好设置"), this, [this] {
        auto* dialog = new PreferencesSettingDialog(this, false);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    });
    // A standard key follows the platform and may be empty where the platform defines none; the
    // entry then works by mouse alone.
    preferences->setShortcut(QKeySequence::Preferences);
    QAction* site = AddAction(menu, tr("软件官网"), this, [] { OpenPage(QString::fromLatin1(kWebsiteUrl)); });
    // On macOS this role moves the three entries into the application menu; elsewhere they stay
    // where they were added.
    for (QAction* action : {about, preferences, site}) {
        action->setMenuRole(QAction::ApplicationSpecificRole);
    }
}

void CreateMainWindow::InitFileMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(tr("文件"));
    AddAction(menu, tr("新建"), this, &CreateMainWindow::NewWork)->setShortcut(QKeySequence::New);
    AddAction(menu, tr("打开工程"), this, &CreateMainWindow::OpenProject)->setShortcut(QKeySequence::Open);
    // Empty until RefreshRecentWorks or AddRecentWork fills it. Both return without effect while
    // this pointer is null, so a list delivered before this point is not shown.
    recent_menu_ = new QMenu(tr("最近打开"), menu);
    recent_menu_->setObjectName(QStringLiteral("recent_menu"));
    menu->addMenu(recent_menu_);
    AddAction(menu, tr("保存"), this, [this] {
        // Drops an action left over from an earlier question. Without this, cancelling a quit and
        // later choosing Save would make SaveWorkSuccess carry on with the quit.
        pending_action_ = kNothing;
        SaveWorks();
    })->setShortcut(QKeySequence::Save);
    AddAction(menu, tr("另存为"), this, [this] {
        // Needed for the same reason as in Save: SaveWorkSuccess continues a pending action after
        // a save-as too.
        pending_action_ = kNothing;
        SaveWorksToLocal(true);
    })->setShortcut(QKeySequence::SaveAs);
    menu->addSeparator();
    AudioControl* audio = AudioControl::GetInstance();
    auto* import = new QMenu(tr("导入"), menu);
    menu->addMenu(import);
    // The import and export entries only emit AudioControl's signals; the work is done by whoever
    // is connected to them.
    AddAction(import, tr("导入音频"), audio, [audio] { emit audio->ImportAudio(); });
    AddAction(import, tr("导入MIDI"), audio, [audio] { emit audio->ImportMidi(); });
    auto* export_menu = new QMenu(tr("导出"), menu);
    menu->addMenu(export_menu);
    AddAction(export_menu, tr("导出音频"), audio, [audio] { emit audio->ExportAudio(); });
    AddAction(export_menu, tr("导出MIDI"), audio, [audio] { emit audio->ExportMidi(); });
}

void CreateMainWindow::InitEditMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(tr("编辑"));
    ZLClipBoard* clipboard = ZLClipBoard::GetInstance();
    AddAction(menu, tr("全选"), clipboard, &ZLClipBoard::SelectAll)->setShortcut(QKeySequence::SelectAll);
    // Without a parent object: the window holds it and it goes before the menus.
    deselect_action_ = std::make_unique<QAction>(tr("取消选择"));
    // Connected by hand because AddAction would make the menu its owner, and it would then be
    // deleted twice.
    QAction* deselect = deselect_action_.get();
    deselect->setShortcut(QKeySequence::Cancel);
    // Adding does not transfer ownership. The window's members are destroyed before its child
    // widgets, so the action takes itself out of a menu that still exists.
    menu->addAction(deselect);
    connect(deselect, &QAction::triggered, clipboard, &ZLClipBoard::DeSelect);
    menu->addSeparator();

    Document* document = &document_;
    QAction* undo = AddAction(menu, tr("撤销"), document, &Document::Undo);
    undo->setObjectName(QStringLiteral("action_undo"));
    undo->setShortcut(QKeySequence::Undo);
    // Starts disabled and changes only when the document signals it, so this connection must be in
    // place before the first edit.
    undo->setEnabled(false);
    connect(document, &Document::CanUndoChanged, undo, &QAction::setEnabled);
    QAction* redo = AddAction(menu, tr("恢复"), document, &Document::Redo);
    redo->setObjectName(QStringLiteral("action_redo"));
    // The platform's redo key may be either of the two; both must answer.
    QList<QKeySequence> redo_keys{QKeySequence(QKeySequence::Redo)};
    // Where the platform's key is Ctrl+Y, the first candidate is already listed and skipped,
    // leaving Ctrl+Y and Ctrl+Shift+Z. Listing a key twice is avoided this way, and the platform's
    // own key stays first, the one shown in the menu.
    for (const QKeySequence& key : {PortableKeys("Ctrl+Y", "Redo"), PortableKeys("Ctrl+Shift+Z", "Redo")}) {
        if (!redo_keys.contains(key)) {
            redo_keys.append(key);
        }
    }
    redo->setShortcuts(redo_keys);
    redo->setEnabled(false);
    connect(document, &Document::CanRedoChanged, redo, &QAction::setEnabled);
    menu->addSeparator();

    using Check = bool (ZLClipBoard::*)() const;
    // Pairs each action with the clipboard check that decides whether it is enabled. A new
    // clipboard entry that depends on the selection has to be appended here, or it stays enabled
    // at all times.
    QList<std::pair<QAction*, Check>> gated;
    QAction* cut = AddAction(menu, tr("剪切"), clipboard, &ZLClipBoard::Cut);
    cut->setShortcut(QKeySequence::Cut);
    gated.append({cut, &ZLClipBoard::CanOperate});
    QAction* copy = AddAction(menu, tr("复制"), clipboard, &ZLClipBoard::Copy);
    copy->setShortcut(QKeySequence::Copy);
    gated.append({copy, &ZLClipBoard::CanOperate});
    QAction* paste = AddAction(menu, tr("粘贴"), clipboard, &ZLClipBoard::Paste);
    paste->setShortcut(QKeySequence::Paste);
    gated.append({paste, &ZLClipBoard::CanPaste});
    QAction* clone = AddAction(menu, tr("克隆"), clipboard, &ZLClipBoard::Clone);
    clone->setShortcut(PortableKeys("Ctrl+D", "Clone"));
    gated.append({clone, &ZLClipBoard::CanOperate});
    QAction* remove = AddAction(menu, tr("删除"), clipboard, &ZLClipBoard::Delete);
    // Two keys for one action, so that both Delete and Backspace remove the selection.
    remove->setShortcuts({QKeySequence(QKeySequence::Delete), QKeySequence(Qt::Key_Backspace)});
    gated.append({remove, &ZLClipBoard::CanOperate});
    menu->addSeparator();
    QAction* split = AddAction(menu, tr("分割"), clipboard, &ZLClipBoard::Split);
    split->setShortcut(PortableKeys("Ctrl+E", "Split"));
    gated.append({split, &ZLClipBoard::CanOperateOnPatternsOrNotes});
    // The list is copied into the lambda because the local one is gone when the signal arrives.
    // Every signal asks all the checks again; until the first one, the entries keep their initial
    // enabled state.
    connect(clipboard, &ZLClipBoard::RefreshOperateCanUse, menu, [clipboard, gated] {
        for (const auto& [action, check] : gated) {
            action->setEnabled((clipboard->*check)());
        }
    });
}

void CreateMainWindow::InitTrackMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(tr("轨道"));
    TrackModuleService* tracks = TrackModuleService::GetInstance();
    // The first argument separates the two singer entries: false here, true for the rap track
    // below.
    AddAction(menu, tr("新建演唱轨"), tracks, [tracks] { emit tracks->SnCreateNewSingerTrackByMenu(false, QString()); });
    AddAction(menu, tr("新建音频轨"), tracks, [tracks] { emit tracks->SnCreateNewAudioTrackByMenu(); });
    // Asked once, while the menu is built, so the singer list must already know its rap singers
    // for the entry to appear.
    if (SingerList::GetInstance()->HasRapSinger()) {
        AddAction(menu, tr("新建说唱轨"), tracks, [tracks] { emit tracks->SnCreateNewSingerTrackByMenu(true, QString()); });
    }
}

void CreateMainWindow::ShowSingerDock(bool show) {
    // Reached from the View menu and from CreateModuleService's signal, either of which may fire
    // when there is no singer dock.
    if (singer_dock_ != nullptr) {
        singer_dock_->setVisible(show);
    }
}

void CreateMainWindow::ShowChatDock(bool show) {
    if (chat_dock_ == nullptr) {
        return;
    }
    if (!show) {
        chat_dock_->hide();
        return;
    }
    // The setting defaults to true, so the very first show counts as first. It is set to false
    // before the message is requested, so the next show skips this block.
    if (Bus()->GetSettingBool("app_setting", "chat_first_show1", true)) {
        Bus()->SetSetting("app_setting", "chat_first_show1", false);
        emit ChatModuleService::GetInstance()->SnInsertFirstShowChatMessage();
    }
    SensorCenter::GetInstance()->TrackClickChat();
    chat_dock_->show();
}

void CreateMainWindow::InitViewMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(tr("视图"));
    // Each dock entry's check mark follows the dock, whatever hid or showed it.
    auto dock_entry = [menu](const QString& text, QDockWidget* dock) {
        auto* action = new QAction(text, menu);
        action->setCheckable(true);
        menu->addAction(action);
        if (dock != nullptr) {
            // A dock inside a window that is still hidden reports false, so the mark may start
            // cleared and is set by `visibilityChanged` when the dock really appears.
            action->setChecked(dock->isVisible());
            // `setChecked` does not emit `triggered`, so a dock's change updates the mark without
            // calling the show or hide handler again. The signal also comes when a tabbed dock is
            // covered or uncovered, and the mark follows that too.
            connect(dock, &QDockWidget::visibilityChanged, action, &QAction::setChecked);
        }
        return action;
    };
    QAction* singer = dock_entry(tr("歌手列表"), singer_dock_);
    connect(singer, &QAction::triggered, this, &CreateMainWindow::ShowSingerDock);
    connect(CreateModuleService::GetInstance(), &CreateModuleService::SnShowOrHideSingerDock, this,
            &CreateMainWindow::ShowSingerDock);
    if (singer_dock_ != nullptr) {
        // Tells the top bar about every change of visibility, so its switch can follow the dock
        // however it was shown or hidden.
        connect(singer_dock_, &QDockWidget::visibilityChanged, TopBarModuleService::GetInstance(),
                &TopBarModuleService::SingerDockShowOrHide);
    }

    QAction* history = dock_entry(tr("历史记录"), undo_dock_);
    history->setObjectName(QStringLiteral("action_history"));
    // Uses `undo_dock_` without a null check, unlike `dock_entry`, so this dock must exist
    // whenever the entry can be clicked.
    connect(history, &QAction::triggered, this, [this](bool show) {
        if (show) {
            SensorCenter::GetInstance()->TrackClickHistory();
            undo_dock_->show();
        } else {
            undo_dock_->hide();
        }
    });

    // The material and chat docks are optional. Without the dock there is no entry at all, and so
    // the handlers need no null check of their own.
    if (material_dock_ != nullptr) {
        QAction* material = dock_entry(tr("素材库"), material_dock_);
        connect(material, &QAction::triggered, this, [this](bool show) {
            if (show) {
                SensorCenter::GetInstance()->TrackClickMaterial();
                material_dock_->show();
            } else {
                material_dock_->hide();
            }
        });
    }
    if (chat_dock_ != nullptr) {
        QAction* chat = dock_entry(tr("聊天"), chat_dock_);
        connect(chat, &QAction::triggered, this, [this](bool show) {
            if (show) {
                chat_dock_->show();
                SensorCenter::GetInstance()->TrackClickChat();
            } else {
                chat_dock_->hide();
            }
        });
    }

    keyboard_action_ = new QAction(tr("虚拟键盘"), menu);
    keyboard_action_->setObjectName(QStringLiteral("action_keyboard_piano"));
    keyboard_action_->setCheckable(true);
    keyboard_action_->setShortcut(PortableKeys("Ctrl+K", "Keyboard"));
    menu->addAction(keyboard_action_);
    connect(keyboard_action_, &QAction::triggered, this, [this](bool show) {
        if (show) {
            SensorCenter::GetInstance()->TrackClickKeyboard();
            keyboard_piano_->show();
        } else {
            keyboard_piano_->hide();
        }
        // Recording mode follows the entry both ways: on when the keyboard is shown, off when it
        // is hidden from here.
        AudioControl::GetInstance()->SetMidiRecordMode(show);
    });
    // The keyboard can be hidden by other means than this entry. Clearing the mark does not emit
    // `triggered`, so the handler above does not run for it.
    connect(keyboard_piano_, &KeyboardPiano::KeyboardHide, keyboard_action_,
            [this] { keyboard_action_->setChecked(false); });

    auto* control_area = new QAction(tr("曲速、拍号、调号"), menu);
    control_area->setObjectName(QStringLiteral("action_control_area"));
    control_area->setCheckable(true);
    menu->addAction(control_area);
    // Another screen may change the setting: read it each time the menu opens.
    connect(menu, &QMenu::aboutToShow, control_area, [control_area] {
        control_area->setChecked(Bus()->GetSettingBool("preferences", "preferences_control_area", false));
    });
    connect(control_area, &QAction::triggered, this, [](bool show) {
        // Stored before the signal goes out, so that a receiver reading the setting finds the new
        // value.
        Bus()->SetSetting("preferences", "preferences_control_area", show);
        emit TrackModuleService::GetInstance()->SnRefreshControlAreaTrack();
    });
}

void CreateMainWindow::InitToolsMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(tr("工具"));
    // An empty path makes the flow ask for a file and count the request as coming from the menu.
    AddAction(menu, tr("人声伴奏分离"), this, [this] { AddWaveSplitTask(QString(), QString()); });
    AddAction(menu, tr("手动测速"), this, [this] {
        auto* dialog = new ManualSpeedTestDialog(document_, this);
        dialog->show();
        dialog->RefreshSelectionOption();
    });
    // Null because no pattern in the arrangement is behind a request from this menu.
    AddAction(menu, tr("人声转midi"), this, [this] { AddA2MTask(QString(), nullptr); });
    AddAction(menu, tr("修改人声转换地址"), this, [this] {
        auto* dialog = new OpEditDialog(this);
        // `open()` returns at once and nothing here keeps the pointer, so the dialog has to free
        // itself on closing.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->SetTitle(tr("修改人声转换地址"));
        // The address changes only through this signal, when the dialog reports its text as
        // confirmed.
        connect(dialog, &OpEditDialog::ConfirmContent, this,
                [](const QString& text) { LogCenter::GetInstance()->SetTaskServiceUrl(text); });
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    });
}

void CreateMainWindow::InitHelpMenu() {
    auto* menu = new QMenu(this);
    menuBar()->addMenu(menu);
    menu->setTitle(tr("帮助"));
    AddAction(menu, tr("授权文档"), this, [] { OpenPage(QString::fromLatin1(kAuthorisationDocUrl)); });
    AddAction(menu, tr("用户反馈"), this, [] {
        FeedbackDialog dialog(nullptr);
        // The dialog lives on the stack, so deletion on close must be off; with it on, Qt would
        // delete an object that was never allocated with new.
        dialog.setAttribute(Qt::WA_DeleteOnClose, false);
        dialog.exec();
    });
    AddAction(menu, tr("快捷键"), this, [] {
        auto* dialog = new ShortcutKeyShowDialog(nullptr);
        dialog->exec();
    });
    AddAction(menu, tr("功能介绍"), this, &CreateMainWindow::ShowBeginnerGuide);
    // The tutorial is a section of the website, reached by adding its anchor to the same base
    // address.
    AddAction(menu, tr("使用教程"), this, [] { OpenPage(QString::fromLatin1(kWebsiteUrl) + QStringLiteral("#jiaocheng")); });
    AddAction(menu, tr("常见问题"), this, [] { OpenPage(QString::fromLatin1(kFaqUrl)); });
    AddAction(menu, tr("网络诊断"), this, [this] {
        auto* dialog = new DiagnosisDialog(this);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
    });
    // Empty until LoadExampleWorks adds the works. That method ignores a list that arrives before
    // this menu exists, so the menu bar must be built before the examples are loaded.
    example_menu_ = new QMenu(tr("示例工程"), menu);
    example_menu_->setObjectName(QStringLiteral("example_menu"));
    menu->addMenu(example_menu_);
}

}  // namespace zerlin

#pragma once
#include <QString>

namespace zerlin {

/// Shows `path` in the desktop's file manager: a file selected in its folder, a folder opened.
/// Asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems); without
/// one, opens the folder with the desktop services. GUI thread.
void ShowInFileManager(const QString& path);

}  // namespace zerlin

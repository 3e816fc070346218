#pragma once
// Registers the works file type with the user's desktop: a freedesktop application entry, a
// shared MIME package for ".zrlp3" and the file icon, all under the user's data folder.
#include <QString>

namespace zerlin {

/// GUI thread (draws the icon).
class DesktopFileAssociation final {
public:
    DesktopFileAssociation() = delete;

    static constexpr char kMimeType[] = "application/x-zerlin-works";
    static constexpr char kTypeName[] = "Harbelle Zerlin Works File";

    struct Files {
        QString desktop_entry;
        QString mime_package;
        QString icon;
    };
    /// Where the three files go under `data_home` (XDG_DATA_HOME).
    static Files FilesUnder(const QString& data_home);

    /// Writes the three files for `executable` under the user's data folder, then asks the
    /// desktop's MIME and application databases to refresh where their tools are installed.
    /// False when a file could not be written.
    static bool Register(const QString& executable);

    /// The entry's Exec value: the quoted executable and the file as first argument. Empty for a
    /// path that no desktop entry can hold (a line break).
    static QString ExecLine(const QString& executable);
};

}  // namespace zerlin

/*
 * Checks how the editor's works files are registered with the desktop. A settings key decides
 * whether RegisterFileAssociation() writes a desktop entry, a MIME package and an icon under the
 * user's data home, and the first test reads all three back. The second test covers the quoting of
 * the Exec line by itself, which the first takes as given.
 */
#include "app/desktop/desktop_file_association.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "app/app_lifecycle.h"
#include "isolated_user.h"
#include "models/model_provider.h"

using zerlin::DesktopFileAssociation;

namespace {

// A file that cannot be opened reads as empty, so a missing one shows up as a failed content
// check.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(FileAssociationTest, RegistersOnlyWhileTheKeyIsZeroAndThenSetsIt) {
    // Made before the bus, so that the settings and the data home already lie in the temporary
    // folders when they are first used.
    IsolatedUser user;
    zerlin::ModelProvider* bus = zerlin::ModelProvider::GetInstance();
    bus->InitLocalProvider();
    const DesktopFileAssociation::Files files = DesktopFileAssociation::FilesUnder(user.DataHome());

    bus->SetSetting("preferences", "file_type_5", 1);
    zerlin::RegisterFileAssociation();
    for (const QString& path : {files.desktop_entry, files.mime_package, files.icon}) {
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    }

    bus->SetSetting("preferences", "file_type_5", 0);
    zerlin::RegisterFileAssociation();
    EXPECT_EQ(bus->GetSettingInt("preferences", "file_type_5", 0), 1);

    const QString entry = QString::fromUtf8(ReadAll(files.desktop_entry));
    EXPECT_TRUE(entry.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // The line breaks on both sides pin the whole line, so extra text before or after the value
    // would fail.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nMimeType=application/x-zerlin-works;\n")));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") +
                               DesktopFileAssociation::ExecLine(QCoreApplication::applicationFilePath()) + '\n'));
    EXPECT_TRUE(entry.contains(QStringLiteral("\nIcon=") + files.icon + '\n'));

    const QByteArray mime = ReadAll(files.mime_package);
    EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-zerlin-works\">")) << mime.toStdString();
    EXPECT_TRUE(mime.contains("<glob pattern=\"*.zrlp3\"/>"));
    EXPECT_TRUE(mime.contains("<comment>Harbelle Zerlin Works File</comment>"));

    const QImage icon(files.icon);
    // An icon that is missing or unreadable loads as a null image of size 0x0, so this also proves
    // that the file is a picture.
    EXPECT_EQ(icon.size(), QSize(256, 256));
}

// Exec quoting: the path is one argument however it is spelled, and "%f" is the file.
TEST(FileAssociationTest, ExecLineQuotesThePathAsOneArgument) {
    struct Case {
        const char* executable;
        const char* exec;
    };
    // Escaping happens twice: once for the quoted argument, once for the entry's string value. One
    // backslash thus becomes two and then four, and "$" becomes "\$" and then "\\$". A percent
    // sign is doubled to keep it from reading as a field code, and a path with a line break gives
    // no line at all.
    const Case cases[] = {
        {"/opt/zerlin/zerlin", R"("/opt/zerlin/zerlin" %f)"},
        {"/home/a b/zerlin", R"("/home/a b/zerlin" %f)"},
        {"/tmp/$HOME/`x`/zerlin", R"("/tmp/\\$HOME/\\`x\\`/zerlin" %f)"},
        {"/tmp/q\"uote/zerlin", R"("/tmp/q\\"uote/zerlin" %f)"},
        {"/tmp/back\\slash/zerlin", R"("/tmp/back\\\\slash/zerlin" %f)"},
        {"/tmp/100%/zerlin", R"("/tmp/100%%/zerlin" %f)"},
        {"/tmp/line\nbreak/zerlin", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopFileAssociation::ExecLine(QString::fromUtf8(c.executable)).toStdString(), c.exec)
            << c.executable;
    }
}

}  // namespace

/*
 * Ties the works file type to the program by writing three files that refer to one another: the
 * MIME package maps the file pattern to the type and names the icon, and the desktop entry claims
 * the same type. Register builds the Exec value before it touches the disk, then saves icon,
 * package and entry through SaveBytes, and last starts the tools that refresh the desktop's
 * databases.
 */
#include "app/desktop/desktop_file_association.h"

#include "view/theme/palette.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

namespace zerlin {

namespace {

// Shared by the MIME package and the PNG's file name in FilesUnder: the icon is looked up by name,
// so the two must stay equal.
constexpr char kIconName[] = "application-x-zerlin-works";

bool SaveBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "[LOG_CAT_APP] cannot write" << path << ":" << file.errorString();
        return false;
    }
    // The result of write needs no check: QSaveFile remembers a write error, and commit then
    // returns false and leaves an existing file as it was.
    file.write(bytes);
    return file.commit();
}

QByteArray MimePackage() {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("mime-info"));
    writer.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    writer.writeStartElement(QStringLiteral("mime-type"));
    writer.writeAttribute(QStringLiteral("type"), QLatin1String(DesktopFileAssociation::kMimeType));
    writer.writeTextElement(QStringLiteral("comment"), QLatin1String(DesktopFileAssociation::kTypeName));
    // writeEmptyElement keeps its tag open for attributes until something else is written and
    // takes no writeEndElement, so the two end calls below close mime-type and mime-info.
    writer.writeEmptyElement(QStringLiteral("icon"));
    writer.writeAttribute(QStringLiteral("name"), QLatin1String(kIconName));
    writer.writeEmptyElement(QStringLiteral("glob"));
    writer.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.zrlp3"));
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// Our own picture: a sheet with a folded corner and a quaver.
QByteArray IconPng() {
    QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has a scope of its own so that it has finished with the image before save
        // reads it.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath sheet;
        sheet.moveTo(48, 16);
        sheet.lineTo(168, 16);
        sheet.lineTo(216, 64);
        sheet.lineTo(216, 240);
        sheet.lineTo(48, 240);
        sheet.closeSubpath();
        painter.fillPath(sheet, theme::Colour(THEME_FILE_ICON_SHEET));
        painter.fillRect(QRectF(168, 16, 48, 48), Qt::transparent);
        painter.setBrush(theme::Colour(THEME_FILE_ICON_MARK));
        painter.setPen(Qt::NoPen);
        painter.drawPolygon(QPolygonF({QPointF(168, 16), QPointF(216, 64), QPointF(168, 64)}));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(112, 186), 26, 20);
        // The stem's right edge meets that of the note head (128 + 10 = 112 + 26 = 138), and its
        // foot ends at the head's centre, y 186.
        painter.drawRect(QRectF(128, 84, 10, 102));
        painter.drawRect(QRectF(128, 84, 44, 12));
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The general string escape of desktop entry values; Exec quoting is applied before it.
QString EscapeValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\')) {
            out += QStringLiteral("\\\\");
        } else {
            out += c;
        }
    }
    return out;
}

// A tool that is not installed is skipped; one that is found runs detached, so Register neither
// waits for it nor learns its result.
void RefreshDatabase(const char* tool, const QString& folder) {
    const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
    if (!program.isEmpty()) {
        QProcess::startDetached(program, {folder});
    }
}

}  // namespace

DesktopFileAssociation::Files DesktopFileAssociation::FilesUnder(const QString& data_home) {
    const QDir home(data_home);
    return {home.filePath(QStringLiteral("applications/harbelle-zerlin.desktop")),
            home.filePath(QStringLiteral("mime/packages/harbelle-zerlin.xml")),
            home.filePath(QStringLiteral("icons/hicolor/256x256/mimetypes/") + QLatin1String(kIconName) +
                          QStringLiteral(".png"))};
}

QString DesktopFileAssociation::ExecLine(const QString& executable) {
    if (executable.contains(QLatin1Char('\n')) || executable.contains(QLatin1Char('\r'))) {
        return {};
    }
    QString quoted = QStringLiteral("\"");
    for (const QChar c : executable) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\')) {
            quoted += QLatin1Char('\\');
        } else if (c == QLatin1Char('%')) {
            quoted += QLatin1Char('%');  // "%%" stands for a literal percent sign
        }
        quoted += c;
    }
    quoted += QStringLiteral("\" %f");
    // Quoting comes first, the value escape second, so its backslashes are doubled: /opt/a$b is
    // quoted as "/opt/a\$b" %f and leaves here as "/opt/a\\$b" %f. The closing %f keeps its single
    // percent sign because it is the field code for the opened file.
    return EscapeValue(quoted);
}

bool DesktopFileAssociation::Register(const QString& executable) {
    const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const Files files = FilesUnder(data_home);
    const QString exec = ExecLine(executable);
    if (exec.isEmpty()) {
        qWarning() << "[LOG_CAT_APP] the executable's path cannot be named in a desktop entry:" << executable;
        return false;
    }
    // One arg call fills the four places in a single pass, so a "%1" inside the path is not taken
    // for a place marker, as it could be with chained calls.
    const QString entry = QStringLiteral(
                              "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Harbelle Zerlin\n"
                              "Comment=%1\n"
                              "Exec=%2\n"
                              "Icon=%3\n"
                              "MimeType=%4;\n"
                              "Terminal=false\n"
                              "NoDisplay=false\n")
                              .arg(QLatin1String(kTypeName), exec, EscapeValue(files.icon), QLatin1String(kMimeType));
    bool ok = SaveBytes(files.icon, IconPng());
    // The save stands before "&& ok" so that it still runs after an earlier one failed.
    ok = SaveBytes(files.mime_package, MimePackage()) && ok;
    ok = SaveBytes(files.desktop_entry, entry.toUtf8()) && ok;
    RefreshDatabase("update-mime-database", QDir(data_home).filePath(QStringLiteral("mime")));
    RefreshDatabase("update-desktop-database", QDir(data_home).filePath(QStringLiteral("applications")));
    return ok;
}

}  // namespace zerlin

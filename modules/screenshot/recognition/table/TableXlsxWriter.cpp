/*
 * Builds a one-sheet XLSX workbook in memory and writes it to a path. An XLSX file is a ZIP
 * archive of XML parts: four are constant text, and the fifth, the worksheet, is generated from
 * the grid. tableXlsxBytes gathers the parts and zipArchive packs them uncompressed, with an empty
 * result standing for failure. writeTableXlsx turns that, or a failed write, into a message for
 * the caller. The part names, the content types and the relationship targets refer to each other,
 * so renaming a part means changing all of them.
 */
#include "TableXlsxWriter.h"

#include "TableGrid.h"

#include "ScreenshotLanguage.h"

#include <platform/UserFileWriter.h>

#include <QList>
#include <QtEndian>

#include <array>
#include <limits>

namespace {

const char kDeclaration[] = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";

// The Override names are the archive paths from tableXlsxBytes with a leading slash; a part whose
// name differs falls back to plain XML and is not recognised as workbook or sheet.
const char kContentTypes[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(</Types>)";

const char kPackageRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

// The sheet's r:id is looked up in kWorkbookRels, so both must keep the same rId1.
const char kWorkbook[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
    R"(</workbook>)";

// The target is relative to the workbook's folder: worksheets/sheet1.xml means
// xl/worksheets/sheet1.xml in the archive.
const char kWorkbookRels[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(</Relationships>)";

const char kSheetPrefix[] =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)";

const char kSheetSuffix[] = "</sheetData></worksheet>";

// The fixed parts have fixed lengths; a slip in one of the URIs shows here, not in a spreadsheet.
static_assert(sizeof(kDeclaration) - 1 == 55);
// The minus one leaves out the terminating null. A deliberate edit to a part needs its count
// updated too, or the build stops.
static_assert(sizeof(kContentTypes) - 1 == 557);
static_assert(sizeof(kPackageRels) - 1 == 295);
static_assert(sizeof(kWorkbook) - 1 == 283);
static_assert(sizeof(kWorkbookRels) - 1 == 296);
static_assert(sizeof(kSheetPrefix) - 1 == 143);

// The CRC-32 that ZIP uses, one byte at a time through a table built on first use. Empty input
// gives 0, as the initial and final inversions cancel.
quint32 crc32Of(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// The characters XML 1.0 allows. worksheetText passes single UTF-16 units and handles surrogate
// pairs itself, so it does not reach the last range.
bool isXmlChar(char32_t u)
{
    return u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) || (u >= 0xE000 && u <= 0xFFFD)
        || (u >= 0x10000 && u <= 0x10FFFF);
}

// Cell text as XML character data. Control characters, unpaired surrogates and U+FFFE/U+FFFF
// cannot appear in XML at all: one of them would make the whole workbook unreadable, so they are
// dropped. A carriage return goes out as a character reference, since XML readers turn a literal
// one into a line feed.
QString worksheetText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        // A complete pair is copied as two units and the index moves past the second; a surrogate
        // that gets beyond this test is unpaired and dropped.
        if (ch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean.append(ch);
            clean.append(text.at(++i));
            continue;
        }
        if (ch.isSurrogate() || !isXmlChar(ch.unicode()))
            continue;
        clean.append(ch);
    }
    // Escaping comes before the carriage return replacement, so the ampersand of the reference is
    // not itself escaped.
    QString escaped = xmlEscape(clean);
    escaped.replace(QLatin1Char('\r'), QLatin1String("&#13;"));
    return escaped;
}

// Every position is written as an inline string, so no shared-strings part is needed and text such
// as 007 is stored as text, not as a number.
QByteArray worksheetXml(const TableGrid& grid)
{
    QString xml = QLatin1String(kSheetPrefix);
    const QList<QString> texts = grid.positionTexts();
    // Column letters are worked out once and reused for every row.
    QList<QString> letters;
    for (int c = 0; c < grid.cols; ++c)
        letters.append(columnLetters(c + 1));
    for (int r = 0; r < grid.rows; ++r) {
        const QString rowNumber = QString::number(qint64(r) + 1);
        xml += QLatin1String("<row r=\"") + rowNumber + QLatin1String("\">");
        for (int c = 0; c < grid.cols; ++c) {
            // The texts are read row by row: with 3 columns, row index 1 and column index 2 take
            // text 5, and the cell reference is letters[2] followed by 2.
            xml += QLatin1String("<c r=\"") + letters[c] + rowNumber + QLatin1String("\" t=\"inlineStr\"><is><t>")
                + worksheetText(texts[qsizetype(r) * grid.cols + c]) + QLatin1String("</t></is></c>");
        }
        xml += QLatin1String("</row>");
    }
    xml += QLatin1String(kSheetSuffix);
    return xml.toUtf8();
}

// Writes the bytes in the order ZIP requires, whatever the byte order of the host.
void appendLe16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void appendLe32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// One archive entry: its path inside the archive, with forward slashes, and its uncompressed
// content.
struct Part
{
    QByteArray name;
    QByteArray bytes;
};

// The ZIP archive of the parts, all stored, no time stamps, no data descriptors. Empty when it
// would outgrow the 32-bit sizes and offsets of a plain (non-ZIP64) archive.
QByteArray zipArchive(const QList<Part>& parts)
{
    constexpr quint16 kVersion = 20;
    constexpr qint64 kLimit = std::numeric_limits<quint32>::max();
    // Two runs grow side by side: local headers with their data, and the central directory that
    // lists them. They are joined at the end.
    QByteArray local;
    QByteArray central;
    for (const Part& part : parts) {
        // Taken before the header is appended, since the directory entry must point at the
        // header's first byte. The first part takes 30 + 19 + 557 = 606 bytes, so the second
        // starts at offset 606.
        const qint64 offset = local.size();
        // The 30 is the fixed part of a local header. Testing in 64 bits first keeps the casts to
        // 32 bits below from cutting a value.
        if (offset + 30 + part.name.size() + part.bytes.size() > kLimit)
            return {};
        const quint32 crc = crc32Of(part.bytes);
        const quint32 size = quint32(part.bytes.size());
        const quint16 nameLength = quint16(part.name.size());

        local.append("PK\x03\x04", 4);
        appendLe16(local, kVersion);
        appendLe16(local, 0); // flags
        appendLe16(local, 0); // stored
        appendLe16(local, 0); // time
        appendLe16(local, 0); // date
        appendLe32(local, crc);
        // Compressed and uncompressed size are the same, because stored data is not compressed.
        appendLe32(local, size);
        appendLe32(local, size);
        appendLe16(local, nameLength);
        appendLe16(local, 0); // extra field
        local.append(part.name);
        local.append(part.bytes);

        // Repeats the CRC, sizes and name of the local header; readers find entries through this
        // copy, so the two must agree.
        central.append("PK\x01\x02", 4);
        appendLe16(central, kVersion); // made by
        appendLe16(central, kVersion); // needed
        appendLe16(central, 0);        // flags
        appendLe16(central, 0);        // stored
        appendLe16(central, 0);        // time
        appendLe16(central, 0);        // date
        appendLe32(central, crc);
        appendLe32(central, size);
        appendLe32(central, size);
        appendLe16(central, nameLength);
        appendLe16(central, 0); // extra field
        appendLe16(central, 0); // comment
        appendLe16(central, 0); // disk
        appendLe16(central, 0); // internal attributes
        appendLe32(central, 0); // external attributes
        appendLe32(central, quint32(offset));
        central.append(part.name);
    }
    // The 22 is the length of the end record without a comment.
    if (qint64(local.size()) + central.size() + 22 > kLimit)
        return {};

    // The directory directly follows the local entries, so its offset in the end record is simply
    // the size of local.
    QByteArray archive = local + central;
    archive.append("PK\x05\x06", 4);
    // This disk and the disk where the directory starts, both 0 for an archive in one piece. The
    // entry count then appears twice: for this disk and in total.
    appendLe16(archive, 0);
    appendLe16(archive, 0);
    appendLe16(archive, quint16(parts.size()));
    appendLe16(archive, quint16(parts.size()));
    appendLe32(archive, quint32(central.size()));
    appendLe32(archive, quint32(local.size()));
    appendLe16(archive, 0); // comment
    return archive;
}

// Returns false so that callers can report and leave in one statement; a null error pointer just
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// Empty when the archive would exceed the ZIP limits. A grid without rows or columns still yields
// a workbook.
QByteArray tableXlsxBytes(const TableGrid& grid)
{
    const QList<Part> parts = {
        {QByteArrayLiteral("[Content_Types].xml"), QByteArray(kContentTypes)},
        {QByteArrayLiteral("_rels/.rels"), QByteArray(kPackageRels)},
        {QByteArrayLiteral("xl/workbook.xml"), QByteArray(kWorkbook)},
        {QByteArrayLiteral("xl/_rels/workbook.xml.rels"), QByteArray(kWorkbookRels)},
        {QByteArrayLiteral("xl/worksheets/sheet1.xml"), worksheetXml(grid)},
    };
    return zipArchive(parts);
}

// On success error is left untouched, so the return value is what tells success from failure.
bool writeTableXlsx(const QString& path, const TableGrid& grid, QString* error)
{
    if (path.isEmpty())
        return fail(error, ScreenshotLanguage::trSettings("tableOcr.pathInvalid"));
    const QByteArray archive = tableXlsxBytes(grid);
    // Starts as a failure, so an empty archive skips the write, leaves the file at the path alone
    // and still reports an error.
    UserFileWriter::Result result{UserFileWriter::Failure::Other, 0};
    // The one writer: the old file stays whole until the new one is, and a pipe or device at the
    // name is refused instead of waited on.
    if (!archive.isEmpty())
        result = UserFileWriter::write(path, archive);
    if (!result.ok())
        return fail(error, ScreenshotLanguage::trSettings("tableOcr.writeFailed")
                               .arg(ScreenshotLanguage::writeFailureCause(result)));
    return true;
}

#pragma once

// The four kinds of export file. One table gives each its item in the save
// dialog, the extension a name without a full stop takes, and its writer;
// the save dialog, the window and the command line all read it.

#include "writers/ExtractObject.h"

#include <QList>
#include <QString>
#include <optional>

namespace data { class Table; }
struct ExportContext;

enum class FileType { CommaDelimited, FixedLength, Html, Excel };

struct FileTypeInfo {
    FileType type;
    const char *itemText;    // "Comma Delimited (*.csv)"
    const char *extension;   // ".csv"; without its dot, the type's name on the command line
    // Writes the extract table as a file of this type.
    void (*write)(const QString &fileName, const TExtractList &columns, data::Table &table, ExportContext &context);
};

// In the order of the save dialog's items.
const QList<FileTypeInfo> &fileTypes();
const FileTypeInfo &fileTypeInfo(FileType type);

// The type of an extension given without its dot ("csv", "XLS"), if any.
std::optional<FileType> fileTypeFromExtension(const QString &extension);

// Where an export goes: the file's full name and the type it is written as.
struct FileChoice {
    QString path;
    FileType type = FileType::Excel;
};

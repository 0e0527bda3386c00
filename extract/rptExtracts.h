#pragma once

// The "Save Extract File As" dialog: where an export's file goes and as
// which type. Its entry routine, ChooseExtractFile, gives it its defaults,
// composes the file's full name and puts the process's current directory
// back where the dialog found it.

#include "job/FileType.h"

#include <QDialog>
#include <QString>
#include <memory>
#include <optional>

namespace Ui { class TfrmExtract; }

class TfrmExtract : public QDialog {
    Q_OBJECT
public:
    explicit TfrmExtract(QWidget *parent = nullptr);
    ~TfrmExtract() override;

    void FormCreate();
    // Accepts the dialog, or removes the forbidden characters from the name
    // and raises the message that lists them (the dialog stays open).
    void btnSaveClick();

    // The type of the chosen item (each item carries its type).
    FileType fileType() const;
    void setFileType(FileType type);
    // The folder the folder list shows. Setting it also makes it the current
    // directory; a folder that cannot be entered leaves both as they were
    // and answers false.
    QString directory() const;
    bool setDirectory(const QString &folder);
    // The name typed.
    QString fileName() const;
    void setFileName(const QString &name);

private:
    std::unique_ptr<Ui::TfrmExtract> ui;
};

// The characters a file name may not hold, in the order they are reported.
inline constexpr char16_t kForbiddenFileNameChars[] = u"\\/:*?\"<>|";

// The folder the dialog opens in: the user's "Personal" shell folder, else
// "Desktop", else empty (the process's current directory).
QString GetDefaultFolder();

// Folder, one separator, the typed name, and the type's extension when the
// name has no full stop. A root folder gives a single separator.
QString ComposeExtractFileName(const QString &folder, const QString &typedName, FileType type);

// Shows the dialog modally on the default folder, with the name "Untitled"
// and the workbook type, and frees it on every path. Saved: the full file
// name and the type; left without Save: nothing. The process's current
// directory is back at the default folder afterwards, when there is one.
std::optional<FileChoice> ChooseExtractFile();

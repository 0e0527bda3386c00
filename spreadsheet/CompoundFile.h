#pragma once

// Writes an OLE2 compound file holding one stream, through libgsf: the file
// is written under a temporary name beside the path and renamed when
// complete, so a failed save leaves nothing at the path.

#include <QByteArray>
#include <QString>

namespace spreadsheet {

// Raises platform::automation::AutomationError naming the path and the
// cause when the file cannot be written.
void writeCompoundFile(const QString &path, const QString &streamName, const QByteArray &stream);

} // namespace spreadsheet

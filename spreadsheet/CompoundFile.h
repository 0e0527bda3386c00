#pragma once

// Writes an OLE2 compound file holding one stream, made by libgsf: the whole
// file takes the place of whatever stood at the path in one step (see
// platform::ReplacementFile), so a failed save leaves the path as it was.

#include <QByteArray>
#include <QString>

namespace spreadsheet {

// Raises platform::automation::AutomationError naming the path and the
// cause when the file cannot be written.
void writeCompoundFile(const QString &path, const QString &streamName, const QByteArray &stream);

} // namespace spreadsheet

#pragma once

#include "platform/MessageHost.h"

namespace gui {

// The real host: a modal QMessageBox with the standard icon of the kind.
// Without a QApplication it falls back to the console host.
class WidgetMessageHost : public platform::MessageHost {
public:
    platform::MessageButton show(platform::MessageKind kind, const QString &title, const QString &text,
                                 platform::MessageButtons buttons) override;
};

} // namespace gui

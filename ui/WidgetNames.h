// Controls carry the names the windows' handlers and tests know them by.
#pragma once

#include <QString>

namespace juv {

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace juv

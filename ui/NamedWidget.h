// A control carries the name the other windows, the tests and the styles know it by.
#pragma once

#include <QString>

namespace juv {

template <class Widget>
Widget* Named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

}  // namespace juv

#include "ui/QtStyleManager.h"

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

#include <algorithm>
#include <array>
#include <string_view>

namespace juv {

namespace {

// A palette in a few colours, from which the rest is derived; null for the base style's own palette.
struct Colours {
    const char* window;
    const char* base;
    const char* text;
    const char* button;
    const char* highlight;
    const char* menu;  // the side menu's background
};

struct Look {
    std::string_view name;
    const char* baseStyle;
    Colours colours;
};

// One look per icon set, each named after a style of that set; "Windows" is the plain base style. The
// dark looks' fields are clearly lighter than their window: the base style outlines boxes and fields in a
// shade of the window, which a dark window hides, so an empty field or an unticked box shows by its fill.
constexpr auto kLooks = std::to_array<Look>({
    {"Windows", "Windows", {nullptr, nullptr, nullptr, nullptr, nullptr, "#dcdcdc"}},
    {"Amakrits", "Fusion", {"#2b2b2b", "#575757", "#e6e6e6", "#3a3a3a", "#d97a00", "#202020"}},
    {"Luna", "Fusion", {"#ece9d8", "#ffffff", "#000000", "#ece9d8", "#316ac5", "#c8d7f0"}},
    {"Sky", "Fusion", {"#e3f1fb", "#ffffff", "#14283c", "#cfe6f7", "#3399dd", "#bcdcf2"}},
    {"Cyan Night", "Fusion", {"#0f1e2b", "#24506a", "#d8f3f8", "#173042", "#00a5b5", "#0a1620"}},
    {"Windows10", "Fusion", {"#f0f0f0", "#ffffff", "#000000", "#e1e1e1", "#0078d7", "#e6e6e6"}},
    {"Sapphire Kamri", "Fusion", {"#dce3f0", "#f7f9fd", "#101830", "#c9d4ea", "#2a4f9e", "#c3cfe8"}},
    {"Ruby Graphite", "Fusion", {"#303030", "#5a5a5a", "#eeeeee", "#3c3c3c", "#b0103a", "#232323"}},
});

const Look* FindLook(std::string_view name) {
    const auto look = std::find_if(kLooks.begin(), kLooks.end(), [&](const Look& l) { return l.name == name; });
    return look != kLooks.end() ? &*look : nullptr;
}

QPalette PaletteOf(const Colours& colours, const QStyle& style) {
    if (colours.window == nullptr) return style.standardPalette();
    const QColor window(colours.window), base(colours.base), text(colours.text), button(colours.button);
    const QColor highlight(colours.highlight);
    QPalette palette(button, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, window);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, text.darker(window.lightness() < 128 ? 70 : 160));
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    palette.setColor(QPalette::Link, highlight.lighter(window.lightness() < 128 ? 150 : 100));
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, text.lightness() > 128 ? text.darker(180) : text.lighter(300));
    return palette;
}

// The side menu and the toolbar take the look's colours; everything else is the palette's.
QString StyleSheetOf(const Colours& colours, const QPalette& palette) {
    const QString text = palette.color(QPalette::WindowText).name();
    const QString hover = palette.color(QPalette::Highlight).name();
    return QStringLiteral(
               "#SplitView1 { background-color: %1; }"
               "#catMenuItems QPushButton { color: %2; border: none; text-align: left; padding-left: 24px; }"
               "#catMenuItems QPushButton:hover { background-color: %3; color: white; }"
               "#catMenuItems QToolButton { color: %2; border: none; font-weight: bold; }")
        .arg(QString::fromLatin1(colours.menu), text, hover);
}

}  // namespace

std::vector<std::string> QtStyleManager::StyleNames() const {
    std::vector<std::string> names;
    for (const Look& look : kLooks) names.emplace_back(look.name);
    return names;
}

void QtStyleManager::SetStyle(const std::string& name) {
    const Look* look = FindLook(name);
    if (look == nullptr) throw StyleNotFound(name);
    QStyle* style = QStyleFactory::create(QString::fromLatin1(look->baseStyle));
    if (style == nullptr) throw StyleNotFound(name);
    QApplication::setStyle(style);  // the application owns it and deletes the one before
    const QPalette palette = PaletteOf(look->colours, *style);
    QApplication::setPalette(palette);
    qApp->setStyleSheet(StyleSheetOf(look->colours, palette));
    active_ = name;
}

}  // namespace juv

// The carried looks: one per icon set, a dark look with a dark palette, unticked check boxes and input
// fields that stand out in every look, the toolbar's pictures following the style, and a name the build
// does not carry changing nothing.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOption>
#include <QVBoxLayout>
#include <QPalette>
#include <QStyle>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>

#include "QtTestMain.h"
#include "WindowFixture.h"
#include "ui/ClickableLabel.h"
#include "ui/JUV_Main.h"

using namespace juv;

namespace {

QImage Shown(const QLabel* image) { return image->pixmap().toImage(); }

// How far the most distinct pixel of the area stands from the colour around it, in grey levels.
int Contrast(const QImage& picture, const QRect& area, QColor around) {
    int most = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            most = std::max(most, std::abs(qGray(picture.pixel(x, y)) - qGray(around.rgb())));
    return most;
}

// Seen at a glance: a dark grey box on black, or a light one on white, is not.
constexpr int kVisible = 40;

}  // namespace

class StyleSuite : public QObject {
    Q_OBJECT

private slots:
    void init() { fixture_ = std::make_unique<juvtest::WindowFixture>(); }
    void cleanup() { fixture_.reset(); }

    void everyIconSetHasACarriedLook() {
        const std::vector<std::string> names = fixture_->styles.StyleNames();
        std::set<int> sets;
        for (const std::string& name : names) sets.insert(TStyle::IconSetOf(name));
        QCOMPARE(sets.size(), size_t{kIconSetCount});
        QCOMPARE(names.front(), std::string("Windows"));
        QVERIFY(std::find(names.begin(), names.end(), "Amakrits") != names.end());
    }

    void aDarkLookDarkensThePalette() {
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);
        AppStyle().SetStyle("Amakrits");
        const QPalette dark = QApplication::palette();
        QVERIFY(dark.color(QPalette::Window).lightness() < 80);
        QVERIFY(dark.color(QPalette::Base).lightness() < 128);
        QVERIFY(dark.color(QPalette::Text).lightness() > 180);
        QCOMPARE(fixture_->styles.ActiveStyle(), std::string("Amakrits"));
        AppStyle().SetStyle("Windows");
        QVERIFY(QApplication::palette().color(QPalette::Window).lightness() > 128);
    }

    // An empty field and an unticked box are drawn in each look, each standing out from the window.
    void everyLookShowsUntickedBoxesAndFields() {
        for (const std::string& name : fixture_->styles.StyleNames()) {
            AppStyle().SetStyle(name);
            QWidget window;
            auto* layout = new QVBoxLayout(&window);
            auto* box = new QCheckBox(QStringLiteral("Encrypt"));
            auto* field = new QLineEdit;
            layout->addWidget(box);
            layout->addWidget(field);
            window.show();
            QApplication::processEvents();
            const QImage picture = window.grab().toImage();
            const QColor background = window.palette().color(QPalette::Window);
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect indicator =
                box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).translated(box->pos());
            QVERIFY2(Contrast(picture, indicator, background) >= kVisible, name.c_str());
            QVERIFY2(Contrast(picture, field->geometry(), background) >= kVisible, name.c_str());
        }
        AppStyle().SetStyle("Windows");
    }

    void theToolbarFollowsTheStyle() {
        TMainForm window(fixture_->parameters, fixture_->dialogs, fixture_->userDialogs, fixture_->shell);
        const QImage plain = Shown(window.ImageDelete);
        AppStyle().SetStyle("Amakrits");
        const QImage dark = Shown(window.ImageDelete);
        QVERIFY(dark != plain);
        AppStyle().SetStyle("Amakrits");  // the same style twice
        QCOMPARE(Shown(window.ImageDelete), dark);
        QVERIFY(!window.Presenter().initialiseOnShow);  // the next show only applies the texts
        // Each image shows its own list's picture of the look's set (2), New the pencil's.
        const std::pair<const QLabel*, const ImageList*> pairs[] = {
            {window.ImageDelete, &window.ImageListDelete},    {window.ImageRefresh, &window.ImageListRefresh},
            {window.ImageForward, &window.ImageListForward},  {window.ImageMenu, &window.ImageListMenu},
            {window.ImageNew, &window.ImageListPencil},       {window.ImageReply, &window.ImageListReply},
            {window.ImageReplyAll, &window.ImageListReplyAll}};
        for (const auto& [image, list] : pairs) {
            const QImage expected = (*list)[2].scaled(36, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation).toImage();
            QCOMPARE(Shown(image), expected);
        }
    }

    void aNameNotCarriedChangesNothing() {
        TMainForm window(fixture_->parameters, fixture_->dialogs, fixture_->userDialogs, fixture_->shell);
        AppStyle().SetStyle("Ruby Graphite");
        const QImage icons = Shown(window.ImageReply);
        const QPalette palette = QApplication::palette();
        for (const char* name : {"ruby graphite", "Glossy", "Fusion", ""}) {
            QVERIFY_THROWS_EXCEPTION(StyleNotFound, AppStyle().SetStyle(name));
        }
        QCOMPARE(Shown(window.ImageReply), icons);
        QCOMPARE(QApplication::palette(), palette);
        QCOMPARE(fixture_->styles.ActiveStyle(), std::string("Ruby Graphite"));
    }

private:
    std::unique_ptr<juvtest::WindowFixture> fixture_;
};

JUV_QTEST_MAIN(StyleSuite)
#include "qtest_Style.moc"

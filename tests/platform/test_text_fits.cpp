// No text of the dialogs is cut on the Qt backend: each label, check box, button and group box
// of the program's templates holds its text in the dialog's font at 100, 125, 150 and 200 %
// (the font at 8, 10, 12 and 16 points' worth of pixels), with the style's own room for a
// check box's box and a button's edges. Widths come from the dialog units the backend lays the
// dialog out in; the check against a dialog built here keeps that honest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <cstring>
#include <sstream>
#include <string>

#include "Afx.h"
#include "QtBridge.h"
#include "VantorResources.h"
#include "resource.h"

namespace {

enum class Kind { Label, Check, Push, Group, Other };

Kind KindOf(const ControlTemplate& c) {
    if (std::strcmp(c.windowClass, "STATIC") == 0)
        return (c.style & SS_TYPEMASK) == SS_LEFT && c.text && *c.text ? Kind::Label : Kind::Other;
    if (std::strcmp(c.windowClass, "BUTTON") != 0 || !c.text || !*c.text) return Kind::Other;
    switch (c.style & BS_TYPEMASK) {
        case BS_AUTOCHECKBOX:
            return Kind::Check;
        case BS_GROUPBOX:
            return Kind::Group;
        default:
            return Kind::Push;
    }
}

QString Shown(const char* text) {
    QString shown = QString::fromLatin1(text);
    shown.remove(QLatin1Char('&'));  // a mnemonic's marker is not drawn
    return shown;
}

// The template's font at dpi: its point size in pixels of that scale.
QFont FontAt(const DialogTemplate& t, int dpi) {
    QFont font(QString::fromLatin1(t.fontName));
    font.setPixelSize((t.pointSize * dpi + 36) / 72);
    return font;
}

int Scaled(int pixels, int dpi) { return (pixels * dpi + 48) / 96; }

// Room a control needs besides its text, from the style, at dpi.
int Room(Kind kind, int dpi) {
    QStyle* style = QApplication::style();
    switch (kind) {
        case Kind::Check:
            return Scaled(style->pixelMetric(QStyle::PM_IndicatorWidth) +
                              style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                          dpi);
        case Kind::Push:
            return Scaled(style->pixelMetric(QStyle::PM_ButtonMargin) +
                              2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth),
                          dpi);
        case Kind::Group:
            return Scaled(18, dpi);
        default:
            return 0;
    }
}

std::string CutTexts(const DialogTemplate& t, int dpi) {
    const QFont font = FontAt(t, dpi);
    const QFontMetrics metrics(font);
    const DialogBaseUnits units = AfxDialogBaseUnits(font);
    std::ostringstream cut;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        const Kind kind = KindOf(c);
        if (kind == Kind::Other) continue;
        const int needs = metrics.horizontalAdvance(Shown(c.text)) + Room(kind, dpi);
        const int has = units.X(c.cx);
        if (needs > has) cut << "\"" << c.text << "\" needs " << needs << " px, has " << has << "; ";
    }
    return cut.str();
}

struct FitCase {
    const char* name;
    int templateId;
    int dpi;
};

class TextFitsTable : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override { AfxSetResources(&VantorResources()); }
};

TEST_P(TextFitsTable, EveryTextFitsItsControl) {
    const FitCase& c = GetParam();
    const DialogTemplate* t = AfxFindDialogTemplate(c.templateId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CutTexts(*t, c.dpi), "");
}

const FitCase kFitCases[] = {
    {"MainAt100", IDD_VANTOR_DIALOG, 96},  {"MainAt125", IDD_VANTOR_DIALOG, 120},
    {"MainAt150", IDD_VANTOR_DIALOG, 144}, {"MainAt200", IDD_VANTOR_DIALOG, 192},
    {"AboutAt100", IDD_ABOUTBOX, 96},      {"AboutAt125", IDD_ABOUTBOX, 120},
    {"AboutAt150", IDD_ABOUTBOX, 144},     {"AboutAt200", IDD_ABOUTBOX, 192},
};

INSTANTIATE_TEST_SUITE_P(Templates, TextFitsTable, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The measure against a dialog the backend builds here: its check boxes are as wide as the
// template says in the units of its own font.
TEST(TextFits, MeasureMatchesTheBuiltDialog) {
    AfxSetResources(&VantorResources());
    const DialogTemplate* t = AfxFindDialogTemplate(IDD_VANTOR_DIALOG);
    ASSERT_NE(t, nullptr);
    CDialog dialog(IDD_VANTOR_DIALOG);
    ASSERT_TRUE(dialog.Create());
    const DialogBaseUnits units = AfxDialogBaseUnits(AfxDlgItemWidget(&dialog, IDC_MIC)->font());
    int checked = 0;
    for (std::size_t i = 0; i < t->controlCount; ++i) {
        const ControlTemplate& c = t->controls[i];
        if (KindOf(c) != Kind::Check) continue;
        QWidget* box = AfxDlgItemWidget(&dialog, c.id);
        ASSERT_NE(box, nullptr) << c.text;
        EXPECT_EQ(box->width(), units.X(c.cx)) << c.text;
        ++checked;
    }
    EXPECT_GT(checked, 0);
    dialog.DestroyWindow();
}

}  // namespace

int main(int argc, char** argv) {
    // Also when listed for CTest: no display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

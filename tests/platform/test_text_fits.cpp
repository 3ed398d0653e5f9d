// No text of the dialogs is cut on the Qt backend (the rule and cases: TextFitsSuite.h). The
// font is the template's at 8, 10, 12 and 16 points' worth of pixels, with the style's own room
// for a check box's box and a button's edges. Widths come from the dialog units the backend lays
// the dialog out in; the check against a dialog built here keeps that honest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QStyle>
#include <QWidget>
#include <memory>

#include "Afx.h"
#include "QtBridge.h"
#include "TextFitsSuite.h"
#include "VantorResources.h"
#include "resource.h"

namespace textfits {
namespace {

// The template's font at dpi: its point size in pixels of that scale.
QFont FontAt(const DialogTemplate& t, int dpi) {
    QFont font(QString::fromLatin1(t.fontName));
    font.setPixelSize((t.pointSize * dpi + 36) / 72);
    return font;
}

int Scaled(int pixels, int dpi) {
    return (pixels * dpi + 48) / 96;
}

class CQtMeasure final : public CTextMeasure {
public:
    CQtMeasure(const DialogTemplate& t, int dpi)
        : m_dpi(dpi),
          m_font(FontAt(t, dpi)),
          m_metrics(m_font),
          m_units(AfxDialogBaseUnits(m_font)) {}

    int TextWidth(const char* text) const override {
        QString shown = QString::fromLatin1(text);
        shown.remove(QLatin1Char('&'));  // a mnemonic's marker is not drawn
        return m_metrics.horizontalAdvance(shown);
    }
    int Room(Kind kind) const override {
        QStyle* style = QApplication::style();
        switch (kind) {
            case Kind::Check:
                return Scaled(style->pixelMetric(QStyle::PM_IndicatorWidth) +
                                  style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing),
                              m_dpi);
            case Kind::Push:
                return Scaled(style->pixelMetric(QStyle::PM_ButtonMargin) +
                                  2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth),
                              m_dpi);
            case Kind::Group:
                return Scaled(18, m_dpi);
            default:
                return 0;
        }
    }
    int Pixels(int dialogUnits) const override { return m_units.X(dialogUnits); }

private:
    int m_dpi;
    QFont m_font;
    QFontMetrics m_metrics;
    DialogBaseUnits m_units;
};

}  // namespace

std::unique_ptr<CTextMeasure> MeasureAt(const DialogTemplate& t, int dpi) {
    return std::make_unique<CQtMeasure>(t, dpi);
}

namespace {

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
}  // namespace textfits

int main(int argc, char** argv) {
    // Also when listed for CTest: no display needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

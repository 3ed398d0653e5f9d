// One check for every backend: no text of the program's dialogs is cut. Each label, check box,
// button and group box of the templates holds its text in the dialog's font at 100, 125, 150
// and 200 %. The backend's test says how it measures (CTextMeasure, MeasureAt) and checks that
// measure against a dialog it builds; the cases and the rule live here.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "Afx.h"
#include "VantorResources.h"
#include "resource.h"

namespace textfits {

enum class Kind { Label, Check, Push, Group, Other };

inline Kind KindOf(const ControlTemplate& c) {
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

// A backend's measure of one template at one scale, in pixels.
class CTextMeasure {
public:
    virtual ~CTextMeasure() = default;
    // The text as the control draws it: one line, "&x" shown as an underlined x.
    virtual int TextWidth(const char* text) const = 0;
    // What the control needs besides its text: a check box's box, a button's edges.
    virtual int Room(Kind kind) const = 0;
    // A width in the template's dialog units.
    virtual int Pixels(int dialogUnits) const = 0;
};

// Defined by each backend's test.
std::unique_ptr<CTextMeasure> MeasureAt(const DialogTemplate& t, int dpi);

// "Title" needs 40 px, has 30; for each control whose text does not fit.
inline std::string CutTexts(const DialogTemplate& t, const CTextMeasure& measure) {
    std::ostringstream cut;
    for (std::size_t i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& c = t.controls[i];
        const Kind kind = KindOf(c);
        if (kind == Kind::Other) continue;
        const int needs = measure.TextWidth(c.text) + measure.Room(kind);
        const int has = measure.Pixels(c.cx);
        if (needs > has)
            cut << "\"" << c.text << "\" needs " << needs << " px, has " << has << "; ";
    }
    return cut.str();
}

struct FitCase {
    const char* name;
    int templateId;
    int dpi;
};
inline void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.name;
}

class TextFitsTable : public ::testing::TestWithParam<FitCase> {
protected:
    void SetUp() override { AfxSetResources(&VantorResources()); }
};

TEST_P(TextFitsTable, EveryTextFitsItsControl) {
    const FitCase& c = GetParam();
    const DialogTemplate* t = AfxFindDialogTemplate(c.templateId);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CutTexts(*t, *MeasureAt(*t, c.dpi)), "");
}

const FitCase kFitCases[] = {
    {"MainAt100", IDD_VANTOR_DIALOG, 96},  {"MainAt125", IDD_VANTOR_DIALOG, 120},
    {"MainAt150", IDD_VANTOR_DIALOG, 144}, {"MainAt200", IDD_VANTOR_DIALOG, 192},
    {"AboutAt100", IDD_ABOUTBOX, 96},      {"AboutAt125", IDD_ABOUTBOX, 120},
    {"AboutAt150", IDD_ABOUTBOX, 144},     {"AboutAt200", IDD_ABOUTBOX, 192},
};

INSTANTIATE_TEST_SUITE_P(Templates, TextFitsTable, ::testing::ValuesIn(kFitCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace textfits

#pragma once

#include "core/printsurface.h"

#include <vector>

namespace printing {

// Records every step with the state it ran in, for exact-geometry checks,
// and fails on request at a chosen step.
class RecordingSurface : public PrintSurface
{
public:
    struct Entry
    {
        PrintStep step;
        TextFont font; // in force for the step
        PenStyle pen = PenStyle::Solid;
        bool fillSolid = false;
        int page = 1; // 1-based page the step went on
    };

    std::vector<Entry> entries;
    int pages = 1; // pages begun
    bool documentEnded = false;

    // Step number `step` (1-based, counting every operation asked for)
    // fails with `detail`.
    void failAt(int step, const QString &detail = QStringLiteral("injected failure"))
    {
        m_failAt = step;
        m_failDetail = detail;
    }
    int stepsAsked() const { return m_asked; }

    // Texts of one page (0: every page), in order.
    std::vector<Entry> texts(int page = 0) const;
    std::vector<Entry> ofKind(PrintStep::Kind kind) const;

protected:
    bool perform(const PrintStep &step, double &widthOut) override;
    double lineHeight() const override { return font().pointSize * 20.0 * 1.15; }
    // As wide as Arial's digits (0.556 em) for every character.
    double measureText(const QString &text) const override
    {
        return static_cast<double>(text.size()) * font().pointSize * 20.0 * 0.556;
    }

private:
    int m_failAt = 0;
    QString m_failDetail;
    int m_asked = 0;
};

} // namespace printing

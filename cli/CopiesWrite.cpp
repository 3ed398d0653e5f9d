/*
 * Carries an edit of the boot header over to the other copies of the header on the disc.
 * PlanCopies comes first: it works out which fields to change and tries them on each copy in
 * memory, touching no file. PrintCopiesPlan then shows the differences and WriteCopies writes the
 * fields. In the plan, others and edited run in step: the same index means the same copy in both.
 */
#include "CopiesWrite.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <system_error>

#include "Diagnostics.h"
#include "ImageOpen.h"
#include "JsonFormat.h"

namespace {

// Whether the request names the field, so that a copy must say what the boot copy now says
// even where the boot copy said it already.
bool Named(const SetRequest& request, HeaderField field) {
    for (const auto& text : request.texts)
        if (text.first == field) return true;
    // The regions are requested as one value, so all three region fields count as named.
    if (request.regions && (field == HeaderField::RegionJ || field == HeaderField::RegionU ||
                            field == HeaderField::RegionE))
        return true;
    // A negative entry is a flag that was not given. A single one at 0 or above names all four
    // digit fields, so a copy takes over each of these digits whole from the boot copy.
    const bool flags = std::any_of(request.flags.begin(), request.flags.end(),
                                   [](int f) { return f >= 0; });
    if (flags && (field == HeaderField::ControlDigits || field == HeaderField::ExtPeriphDigit ||
                  field == HeaderField::VideoDigit || field == HeaderField::OsDigit))
        return true;
    return request.fixMediaId && field == HeaderField::MediaId;
}

std::string Where(const HeaderCopy& c) {
    return "copy in track " + std::to_string(c.trackNumber) + " at offset " +
           std::to_string(c.offset);
}

}  // namespace

bool CopiesPlan::AnyChange() const {
    // Compares whole headers, so a copy that already reads as asked does not count as a change.
    for (std::size_t i = 0; i < others.size(); ++i)
        if (edited[i] != others[i].bytes) return true;
    return false;
}

// Appends to plan.changes, others and edited without clearing them, so plan must come in empty. On
// false the lists are not filled and the plan is not to be used.
bool PlanCopies(const OpenedImage& opened, const CBootHeader& header, const SetRequest& request,
                const std::array<unsigned char, CBootHeader::kHeaderSize>& before,
                const std::array<unsigned char, CBootHeader::kHeaderSize>& after,
                CopiesPlan& plan, std::ostream& err) {
    plan.view = DiscViewOfTarget(opened.disc, opened.file, header.HeaderOffset());
    const CopiesResult found = FindHeaderCopies(plan.view, header.HeaderOffset());
    if (!found.Ok()) {
        Fail(err, "cannot list the copies of the header in " + opened.file + ": " +
                      found.message + "; nothing written");
        return false;
    }
    CBootHeader edited;
    edited.SetHeaderBytes(after);
    // A field gets in when the request names it or when its bytes differ between before and after.
    // Fields that are not writable stay out even if their bytes differ.
    for (const HeaderFieldInfo& info : kHeaderFields)
        if (info.writable &&
            (Named(request, info.field) ||
             !std::equal(before.begin() + info.offset, before.begin() + info.offset + info.length,
                         after.begin() + info.offset)))
            plan.changes.emplace_back(info.field, edited.GetField(info.field));
    for (const HeaderCopy& c : found.copies) {
        if (c.boot) continue;  // written by set itself, with its area texts
        // Starts from the copy's own bytes, not the boot copy's, so whatever else differs in that
        // copy is kept and only the listed fields move.
        CBootHeader scratch;
        scratch.SetHeaderBytes(c.bytes);
        for (const auto& change : plan.changes) scratch.SetField(change.first, change.second);
        plan.others.push_back(c);
        plan.edited.push_back(scratch.HeaderBytes());
    }
    return true;
}

void PrintCopiesPlan(const CopiesPlan& plan, std::ostream& out) {
    for (std::size_t i = 0; i < plan.others.size(); ++i) {
        CBootHeader old, now;
        old.SetHeaderBytes(plan.others[i].bytes);
        now.SetHeaderBytes(plan.edited[i]);
        for (const HeaderFieldInfo& info : kHeaderFields) {
            const auto& a = plan.others[i].bytes;
            const auto& b = plan.edited[i];
            // Decided on the raw bytes of the field, so a field that was set to what the copy
            // already held prints no line.
            if (std::equal(a.begin() + info.offset, a.begin() + info.offset + info.length,
                           b.begin() + info.offset))
                continue;
            out << Where(plan.others[i]) << ": " << info.key << ": "
                << Quoted(old.GetField(info.field)) << " -> " << Quoted(now.GetField(info.field))
                << '\n';
        }
    }
}

// changed is only ever raised here, so a true set earlier by the caller survives. It can be true
// along with a false result: with two copies, one written and one busy, the disc was changed and
// the run still failed.
bool WriteCopies(const CopiesPlan& plan, bool& changed, std::ostream& err) {
    if (!plan.AnyChange()) return true;
    // Results are matched to copies by index, so they have to come back in the order of
    // plan.others.
    const std::vector<CopyWrite> written =
        WriteFieldsToCopies(plan.view, plan.others, plan.changes);
    // A copy that could not be written does not end the loop, so each failure gets its own line on
    // err.
    bool ok = true;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const CopyWrite& w = written[i];
        const std::string where = Where(plan.others[i]);
        switch (w.outcome) {
            case CopyWriteOutcome::Written:
                changed = true;
                break;
            case CopyWriteOutcome::Unchanged:
                break;
            case CopyWriteOutcome::Stale:
                Fail(err, "cannot write the " + where + ": it changed since it was read; left alone");
                ok = false;
                break;
            case CopyWriteOutcome::Busy:
                Fail(err, "cannot write the " + where + ": another program holds its file");
                ok = false;
                break;
            case CopyWriteOutcome::Failed:
                // An osError of 0 means there is no system message to show, so a general wording
                // stands in for it.
                Fail(err, "cannot write the " + where +
                              (w.osError ? ": " + std::system_category().message(w.osError)
                                         : std::string(": the write failed")));
                ok = false;
                break;
        }
    }
    return ok;
}

#include "app/edit_history.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "app/editing.h"
#include "sequence/numbers.h"
#include "sequence/rows.h"

namespace kalvor {

namespace {

// Cells of a row stretch packed into one string, each as its length (7 bits a
// byte, high bit: more follows) and its bytes: one allocation per stretch.
void putLength(std::string& out, std::size_t n)
{
    while (n >= 0x80) {
        out += static_cast<char>(0x80 | (n & 0x7f));
        n >>= 7;
    }
    out += static_cast<char>(n);
}

std::size_t getLength(const std::string& in, std::size_t& pos)
{
    std::size_t n = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(in[pos++]);
        n |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return n;
    }
}

std::string pack(const std::vector<std::string>& row, std::size_t from, std::size_t to)
{
    std::string out;
    for (std::size_t i = from; i < to; ++i) {
        putLength(out, row[i].size());
        out += row[i];
    }
    return out;
}

std::vector<std::string> unpack(const std::string& packed)
{
    std::vector<std::string> cells;
    std::size_t pos = 0;
    while (pos < packed.size()) {
        const std::size_t n = getLength(packed, pos);
        cells.emplace_back(packed, pos, n);
        pos += n;
    }
    return cells;
}

// The tT row as the history keeps it: the empty text where a data column's
// time is the running total of the dT row, else "\x01" and the cell's text.
// The spare column is never a total.
std::vector<std::string> timeRule(const EditorSnapshot& st)
{
    const auto& dT = st.rows[kDtRow];
    const auto& tT = st.rows[kTtRow];
    std::vector<std::string> out(tT.size());
    float sum = 0;
    for (std::size_t i = 0; i < tT.size(); ++i) {
        if (i + 1 < tT.size()) {
            sum = addStepTime(sum, dT[i]);
            if (tT[i] == formatSingle(sum))
                continue;
        }
        out[i] = '\x01' + tT[i];
    }
    return out;
}

std::vector<std::string> timesFromRule(const std::vector<std::string>& rule, const std::vector<std::string>& dT)
{
    std::vector<std::string> tT(rule.size());
    float sum = 0;
    for (std::size_t i = 0; i < rule.size(); ++i) {
        if (i + 1 < rule.size())
            sum = addStepTime(sum, i < dT.size() ? dT[i] : std::string());
        if (rule[i].empty())
            tT[i] = formatSingle(sum);
        else
            tT[i] = rule[i].substr(1);
    }
    return tT;
}

using CompactCursor = std::array<std::int16_t, 6>;

CompactCursor compact(const GridCursor& c)
{
    auto v = [](int x) { return static_cast<std::int16_t>(std::clamp(x, -32768, 32767)); };
    return {v(c.row), v(c.col), v(c.selStartRow), v(c.selEndRow), v(c.selStartCol), v(c.selEndCol)};
}

GridCursor expand(const CompactCursor& c)
{
    return {c[0], c[1], c[2], c[3], c[4], c[5]};
}

// One run of replaced cells in one row (for the tT row: of its rule).
struct RowEdit {
    std::uint8_t row = 0;
    std::uint32_t at = 0;
    std::string before, after; // packed
};

// One replaced stretch of the notes.
struct TextEdit {
    std::uint32_t at = 0;
    std::string before, after;
};

std::optional<RowEdit> diffRow(int row, const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    if (head == a.size() && head == b.size())
        return std::nullopt;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    return RowEdit{static_cast<std::uint8_t>(row), static_cast<std::uint32_t>(head), pack(a, head, a.size() - tail),
                   pack(b, head, b.size() - tail)};
}

void applyRow(std::vector<std::string>& row, const RowEdit& e, bool forward)
{
    const std::vector<std::string> out = unpack(forward ? e.before : e.after);
    std::vector<std::string> in = unpack(forward ? e.after : e.before);
    const auto at = row.begin() + e.at;
    row.erase(at, at + static_cast<std::ptrdiff_t>(out.size()));
    row.insert(row.begin() + e.at, std::make_move_iterator(in.begin()), std::make_move_iterator(in.end()));
}

std::optional<TextEdit> diffText(const std::string& a, const std::string& b)
{
    if (a == b)
        return std::nullopt;
    std::size_t head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    std::size_t tail = 0;
    while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    return TextEdit{static_cast<std::uint32_t>(head), a.substr(head, a.size() - head - tail),
                    b.substr(head, b.size() - head - tail)};
}

void applyText(std::string& text, const TextEdit& e, bool forward)
{
    const std::string& out = forward ? e.before : e.after;
    const std::string& in = forward ? e.after : e.before;
    text.replace(e.at, out.size(), in);
}

std::size_t heapBytes(const std::string& s)
{
    return s.capacity() > 15 ? s.capacity() + 1 : 0;
}

} // namespace

// What is seldom part of a step lives apart, so that a typed digit costs
// only the row edit and the two cursors.
struct StepExtras {
    std::optional<TextEdit> notes;
    std::optional<std::pair<std::string, std::string>> fileName; // before, after
    // A fresh document starts a saved point of its own; this keeps the saved
    // position of the document on the other side of the step.
    long otherSaved = -1;
};

struct EditHistory::Step {
    std::uint16_t caption = 0;
    bool freshDocument = false;
    CompactCursor before{}, after{};
    std::vector<RowEdit> rows;
    std::unique_ptr<StepExtras> extras;

    bool empty() const { return rows.empty() && !extras; }
};

namespace {

EditHistory::Step diffStates(const EditorSnapshot& a, const EditorSnapshot& b, bool withFileName)
{
    EditHistory::Step step;
    for (int r = 0; r < kGridRows; ++r) {
        if (r == kTtRow)
            continue;
        if (auto e = diffRow(r, a.rows[r], b.rows[r]))
            step.rows.push_back(std::move(*e));
    }
    if (a.rows[kDtRow] != b.rows[kDtRow] || a.rows[kTtRow] != b.rows[kTtRow])
        if (auto e = diffRow(kTtRow, timeRule(a), timeRule(b)))
            step.rows.push_back(std::move(*e));
    step.rows.shrink_to_fit();
    auto notes = diffText(a.notes, b.notes);
    const bool renamed = withFileName && a.fileName != b.fileName;
    if (notes || renamed) {
        step.extras = std::make_unique<StepExtras>();
        step.extras->notes = std::move(notes);
        if (renamed)
            step.extras->fileName.emplace(a.fileName, b.fileName);
    }
    step.before = compact(a.cursor);
    step.after = compact(b.cursor);
    return step;
}

} // namespace

EditHistory::EditHistory() = default;
EditHistory::~EditHistory() = default;
EditHistory::EditHistory(EditHistory&&) noexcept = default;
EditHistory& EditHistory::operator=(EditHistory&&) noexcept = default;

void EditHistory::reset(EditorSnapshot current, bool saved)
{
    current_ = std::move(current);
    steps_.clear();
    steps_.shrink_to_fit();
    captions_.clear();
    position_ = 0;
    saved_ = saved ? 0 : -1;
    lastKey_.clear();
    topKey_.clear();
}

bool EditHistory::canRedo() const
{
    return position_ < steps_.size();
}

std::size_t EditHistory::size() const
{
    return steps_.size();
}

std::uint16_t EditHistory::captionId(const std::string& caption)
{
    const auto it = std::find(captions_.begin(), captions_.end(), caption);
    if (it != captions_.end())
        return static_cast<std::uint16_t>(it - captions_.begin());
    captions_.push_back(caption);
    return static_cast<std::uint16_t>(captions_.size() - 1);
}

const std::string& EditHistory::undoCaption() const
{
    static const std::string none;
    return canUndo() ? captions_[steps_[position_ - 1].caption] : none;
}

const std::string& EditHistory::redoCaption() const
{
    static const std::string none;
    return canRedo() ? captions_[steps_[position_].caption] : none;
}

void EditHistory::apply(EditorSnapshot& state, const Step& step, bool forward) const
{
    // Times that follow the dT row are written from it once the row is back.
    bool times = false;
    std::vector<std::string> rule;
    for (const RowEdit& e : step.rows)
        if (e.row == kDtRow || e.row == kTtRow)
            times = true;
    if (times)
        rule = timeRule(state);
    for (const RowEdit& e : step.rows)
        applyRow(e.row == kTtRow ? rule : state.rows[e.row], e, forward);
    if (times)
        state.rows[kTtRow] = timesFromRule(rule, state.rows[kDtRow]);
    if (step.extras) {
        if (step.extras->notes)
            applyText(state.notes, *step.extras->notes, forward);
        if (step.extras->fileName)
            state.fileName = forward ? step.extras->fileName->second : step.extras->fileName->first;
    }
    state.cursor = expand(forward ? step.after : step.before);
}

bool EditHistory::record(EditorSnapshot after, const EditLabel& label)
{
    // The name a command leaves is the document's own, not a change to undo.
    if (!label.freshDocument && after.fileName != current_.fileName)
        rename(after.fileName);
    Step step = diffStates(current_, after, label.freshDocument);
    // Only a run of commands with one key, nothing else between them, joins.
    const bool sameKey = !label.mergeKey.empty() && label.mergeKey == lastKey_ && label.mergeKey == topKey_;
    lastKey_ = label.mergeKey;
    if (step.empty()) {
        // A run that goes on without a change (Enter, leaving the cell) ends
        // where the cursor now stands.
        if (sameKey && position_ == steps_.size() && position_ > 0)
            steps_.back().after = compact(after.cursor);
        current_.cursor = after.cursor;
        return false;
    }

    // A run of the same command joins the step before it, unless that step
    // is the saved state, a fresh document, or the run changes the number of
    // steps (a key that also adds a column is a step of its own).
    const bool merge = sameKey && position_ == steps_.size() && position_ > 0 &&
        saved_ != static_cast<long>(position_) && !steps_.back().freshDocument && current_.cols() == after.cols();
    if (merge) {
        Step& top = steps_.back();
        EditorSnapshot start = current_;
        apply(start, top, false);
        Step joined = diffStates(start, after, false);
        joined.caption = top.caption;
        if (joined.empty()) {
            // The run undid itself.
            steps_.pop_back();
            --position_;
            topKey_.clear();
        } else {
            top = std::move(joined);
        }
        current_ = std::move(after);
        return true;
    }

    topKey_ = label.mergeKey;
    steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(position_), steps_.end());
    if (saved_ > static_cast<long>(position_))
        saved_ = -1; // the saved state was among the steps just dropped
    step.caption = captionId(label.caption);
    step.freshDocument = label.freshDocument;
    steps_.push_back(std::move(step));
    ++position_;
    if (label.freshDocument) {
        Step& top = steps_.back();
        if (!top.extras)
            top.extras = std::make_unique<StepExtras>();
        top.extras->otherSaved = saved_;
        saved_ = static_cast<long>(position_);
    }
    current_ = std::move(after);
    return true;
}

const EditorSnapshot* EditHistory::undo()
{
    if (!canUndo())
        return nullptr;
    Step& step = steps_[position_ - 1];
    apply(current_, step, false);
    if (step.freshDocument)
        std::swap(step.extras->otherSaved, saved_);
    --position_;
    lastKey_.clear();
    topKey_.clear();
    return &current_;
}

const EditorSnapshot* EditHistory::redo()
{
    if (!canRedo())
        return nullptr;
    Step& step = steps_[position_];
    apply(current_, step, true);
    if (step.freshDocument)
        std::swap(step.extras->otherSaved, saved_);
    ++position_;
    lastKey_.clear();
    topKey_.clear();
    return &current_;
}

void EditHistory::markSaved(const std::string& fileName)
{
    rename(fileName);
    saved_ = static_cast<long>(position_);
    lastKey_.clear();
    topKey_.clear();
}

void EditHistory::rename(const std::string& fileName)
{
    current_.fileName = fileName;
    // The fresh-document steps on either side bound this document: the one
    // behind leads into it, the one ahead leads out of it.
    for (std::size_t i = position_; i-- > 0;)
        if (steps_[i].freshDocument) {
            if (!steps_[i].extras->fileName)
                steps_[i].extras->fileName.emplace(std::string(), fileName);
            steps_[i].extras->fileName->second = fileName;
            break;
        }
    for (std::size_t i = position_; i < steps_.size(); ++i)
        if (steps_[i].freshDocument) {
            if (!steps_[i].extras->fileName)
                steps_[i].extras->fileName.emplace(fileName, std::string());
            steps_[i].extras->fileName->first = fileName;
            break;
        }
}

std::size_t EditHistory::stepBytes() const
{
    std::size_t n = steps_.capacity() * sizeof(Step);
    for (const Step& s : steps_) {
        n += s.rows.capacity() * sizeof(RowEdit);
        for (const RowEdit& e : s.rows)
            n += heapBytes(e.before) + heapBytes(e.after);
        if (s.extras) {
            n += sizeof(StepExtras);
            if (s.extras->notes)
                n += heapBytes(s.extras->notes->before) + heapBytes(s.extras->notes->after);
            if (s.extras->fileName)
                n += heapBytes(s.extras->fileName->first) + heapBytes(s.extras->fileName->second);
        }
    }
    for (const std::string& c : captions_)
        n += sizeof(std::string) + heapBytes(c);
    return n;
}

} // namespace kalvor

/*
 * Holds one page of candidates and the board's selection state, changed only through methods that
 * report whether anything changed. ApplyCandidates refills the cells from a reply and resets
 * reveal, selection and hover. Select, Reveal and CanJudge then gate the two buttons in order: a
 * cell must be selected before the reveal, and judging needs both.
 */
#include "training_ui/SelStockBoard.h"

#include <algorithm>
#include <cstdint>

#include "protocol/Bodies.h"

bool SelStockBoard::PreviousPage(int16_t& offset) const {
    if (m_nTotal <= 0) return false;
    offset = int16_t(std::max(0, m_nOffset - kCells));
    return offset != m_nOffset;
}

bool SelStockBoard::NextPage(int16_t& offset) const {
    if (m_nTotal <= 0) return false;
    // Fewer candidates than a page would give a negative offset: the first page it is.
    offset = int16_t(std::clamp(m_nOffset + kCells, 0, std::max(0, m_nTotal - kCells)));
    return offset != m_nOffset;
}

bool SelStockBoard::ApplyCandidates(const wire::CandidatesReply& reply,
                                    const std::function<bool(const CIndSecuCode&)>& known,
                                    std::vector<CIndSecuCode>* refused) {
    // Counts above INT16_MAX are capped so that they fit the signed fields.
    m_nTotal = int16_t(std::min<uint16_t>(reply.total, INT16_MAX));
    m_nOffset = int16_t(std::min<uint16_t>(reply.offset, INT16_MAX));
    m_candidates.clear();
    for (const auto& e : reply.entries) {
        CIndSecuCode code(int32_t(e.market), e.code);
        if (known && !known(code)) {
            if (refused) refused->push_back(std::move(code));
            continue;
        }
        m_candidates.push_back(std::move(code));
    }
    // Nothing was sent: cells, reveal and selection stay as they were, though total and offset are
    // already taken and the candidates emptied.
    if (m_candidates.empty() && reply.entries.empty()) return false;
    m_nShown = std::min<int>(int(m_candidates.size()), kCells);
    for (int i = 0; i < kCells; ++i) m_cells[i] = i < m_nShown ? m_candidates[size_t(i)] : CIndSecuCode();
    m_bRevealed = false;
    m_nSelected = m_nHovered = -1;
    return true;
}

const CIndSecuCode& SelStockBoard::CellSecurity(int cell) const {
    static const CIndSecuCode kNone;
    return cell >= 0 && cell < kCells ? m_cells[cell] : kNone;
}

bool SelStockBoard::Select(int cell) {
    // Cells past the shown ones hold no security and cannot be chosen; choosing the chosen cell
    // again reports no change.
    if (m_bRevealed || cell < 0 || cell >= m_nShown || cell == m_nSelected) return false;
    m_nSelected = cell;
    return true;
}

bool SelStockBoard::Hover(int cell) {
    // Any cell within the board can be hovered, even one that shows nothing.
    if (cell < 0 || cell >= kCells || cell == m_nHovered) return false;
    m_nHovered = cell;
    return true;
}

bool SelStockBoard::Leave() {
    if (m_nHovered < 0) return false;
    m_nHovered = -1;
    return true;
}

std::string SelStockBoard::Reveal() {
    if (m_nSelected < 0) return "请用鼠标选中您看中的股票";
    m_bRevealed = true;
    return {};
}

std::string SelStockBoard::CanJudge() const {
    // The verdict comes after the choice is handed in, never before the charts show it.
    if (m_nSelected < 0 || !m_bRevealed) return "请先提交您选中的股票";
    return {};
}

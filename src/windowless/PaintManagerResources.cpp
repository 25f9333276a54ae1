// The paint manager's resources: default colours, fonts, images and the default attributes
// of control classes, shared down from a resource parent.
#include <cstring>

#include "windowless/PaintManagerPrivate.h"
#include "windowless/Render.h"

namespace WinlessUI {

// Walks the proposed chain and refuses if this manager is on it; a refusal leaves the old parent.
// Setting a manager as its own parent fails, and so does making A the parent of B when A already
// has B as its parent. A null parent always succeeds and removes the parent.
bool CUIPaintManager::SetResourceParent(CUIPaintManager* parent) {
    for (CUIPaintManager* p = parent; p; p = p->m_pParentResourcePM)
        if (p == this) return false;
    m_pParentResourcePM = parent;
    return true;
}

// Follows parents up to the manager that has none. The getters below read their colours there, so
// a manager's own default colours count only while it has no parent.
static const CUIPaintManager* TopOf(const CUIPaintManager* m) {
    while (m->GetResourceParent()) m = m->GetResourceParent();
    return m;
}
DWORD CUIPaintManager::GetDefaultDisabledColor() const {
    return TopOf(this)->m_dwDefaultDisabledColor;
}
DWORD CUIPaintManager::GetDefaultFontColor() const {
    return TopOf(this)->m_dwDefaultFontColor;
}
DWORD CUIPaintManager::GetDefaultLinkFontColor() const {
    return TopOf(this)->m_dwDefaultLinkFontColor;
}
DWORD CUIPaintManager::GetDefaultLinkHoverFontColor() const {
    return TopOf(this)->m_dwDefaultLinkHoverFontColor;
}
DWORD CUIPaintManager::GetDefaultSelectedBkColor() const {
    return TopOf(this)->m_dwDefaultSelectedBkColor;
}

static void Measure(TFontInfo* info) {
    // Metrics are read once per font. A font info without a font is skipped and stays unmeasured.
    if (info->measured || !info->hFont) return;
    CDC dc;
    // Text metrics are read through a memory DC with a 1x1 bitmap selected in it. The original
    // bitmap and font are selected back before the DC is destroyed.
    dc.CreateCompatibleDC(nullptr);
    CBitmap bmp;
    bmp.CreateCompatibleBitmap(&dc, 1, 1);
    CBitmap* oldBmp = dc.SelectObject(&bmp);
    CFont* old = dc.SelectObject(info->hFont.get());
    dc.GetTextMetrics(&info->tm);
    dc.SelectObject(old);
    dc.SelectObject(oldBmp);
    info->measured = true;
}

TFontInfo* CUIPaintManager::GetDefaultFontInfo() {
    // TopOf returns a const pointer, but measuring writes the metrics into the top manager's
    // default font info.
    CUIPaintManager* top = const_cast<CUIPaintManager*>(TopOf(this));
    Measure(&top->m_DefaultFontInfo);
    return &top->m_DefaultFontInfo;
}

static LOGFONT MakeLogFont(const char* face, int size, bool bold, bool underline, bool italic) {
    LOGFONT lf;
    lf.lfFaceName = face ? face : "";
    lf.lfCharSet = DEFAULT_CHARSET;
    // A negative height asks GDI for this character height rather than the cell height.
    lf.lfHeight = -size;
    if (bold) lf.lfWeight += FW_BOLD;
    lf.lfUnderline = underline ? 1 : 0;
    lf.lfItalic = italic ? 1 : 0;
    return lf;
}

void CUIPaintManager::SetDefaultFont(const char* face, int size, bool bold, bool underline, bool italic) {
    LOGFONT lf = MakeLogFont(face, size, bold, underline, italic);
    auto font = std::make_unique<CFont>();
    // If the font cannot be created, the previous default font and its settings are kept.
    if (!font->CreateFontIndirect(&lf)) return;
    m_DefaultFontInfo.hFont = std::move(font);
    m_DefaultFontInfo.sFontName = face;
    m_DefaultFontInfo.iSize = size;
    m_DefaultFontInfo.bBold = bold;
    m_DefaultFontInfo.bUnderline = underline;
    m_DefaultFontInfo.bItalic = italic;
    // The flag is reset so the new font is measured at once, not left with the old metrics.
    m_DefaultFontInfo.measured = false;
    Measure(&m_DefaultFontInfo);
}

CFont* CUIPaintManager::AddFont(const char* face, int size, bool bold, bool underline, bool italic) {
    LOGFONT lf = MakeLogFont(face, size, bold, underline, italic);
    lf.lfQuality = 5;
    auto info = new TFontInfo;
    info->hFont = std::make_unique<CFont>();
    if (!info->hFont->CreateFontIndirect(&lf)) {
        delete info;
        return nullptr;
    }
    info->sFontName = face;
    info->iSize = size;
    info->bBold = bold;
    info->bUnderline = underline;
    info->bItalic = italic;
    // The font is owned by the array until ClearFonts deletes it. If it cannot be added, it is
    // deleted and null is returned.
    if (!m_aCustomFonts.Add(info)) {
        delete info;
        return nullptr;
    }
    return info->hFont.get();
}

CFont* CUIPaintManager::GetFont(int index) {
    // An out-of-range index falls back to the default font. Indexes count only this manager's own
    // fonts, not its parents'.
    if (index < 0 || index >= m_aCustomFonts.GetSize()) return GetDefaultFontInfo()->hFont.get();
    return static_cast<TFontInfo*>(m_aCustomFonts[index])->hFont.get();
}

CFont* CUIPaintManager::GetFont(const char* face, int size, bool bold, bool underline, bool italic) {
    // Searches this manager first, then each parent; the first font matching all five values wins.
    // Nothing is created when there is no match.
    for (CUIPaintManager* m = this; m; m = m->m_pParentResourcePM) {
        for (int i = 0; i < m->m_aCustomFonts.GetSize(); i++) {
            auto* f = static_cast<TFontInfo*>(m->m_aCustomFonts[i]);
            if (f->sFontName == face && f->iSize == size && f->bBold == bold && f->bUnderline == underline &&
                f->bItalic == italic)
                return f->hFont.get();
        }
    }
    return nullptr;
}

TFontInfo* CUIPaintManager::GetFontInfo(int index) {
    if (index < 0 || index >= m_aCustomFonts.GetSize()) return GetDefaultFontInfo();
    auto* f = static_cast<TFontInfo*>(m_aCustomFonts[index]);
    Measure(f);
    return f;
}

TFontInfo* CUIPaintManager::GetFontInfo(CFont* font) {
    for (CUIPaintManager* m = this; m; m = m->m_pParentResourcePM) {
        for (int i = 0; i < m->m_aCustomFonts.GetSize(); i++) {
            auto* f = static_cast<TFontInfo*>(m->m_aCustomFonts[i]);
            if (f->hFont.get() == font) {
                Measure(f);
                return f;
            }
        }
    }
    // A font found in no manager on the chain gets the default font's metrics.
    return GetDefaultFontInfo();
}

void CUIPaintManager::ClearFonts() {
    for (int i = 0; i < m_aCustomFonts.GetSize(); i++) delete static_cast<TFontInfo*>(m_aCustomFonts[i]);
    m_aCustomFonts.Empty();
}

const TImageInfo* CUIPaintManager::FindImage(const char* name) {
    return static_cast<TImageInfo*>(m_mImageHash.Find(name));
}

const TImageInfo* CUIPaintManager::GetOrLoadImage(const char* name, const char* type, DWORD mask) {
    const TImageInfo* info = FindImage(name);
    if (info == nullptr) {
        // A failed load leaves the name unregistered, so the second lookup returns null.
        AddImage(name, type, mask);
        info = FindImage(name);
    }
    return info;
}

const TImageInfo* CUIPaintManager::AddImage(const char* name, const char* type, DWORD mask) {
    if (name == nullptr || *name == '\0') return nullptr;
    // With a resource type, ReadResourceFile turns the name into a resource id with strtoul, so
    // the name must start with a digit, such as "101".
    if (type != nullptr && *type != '\0' && !(name[0] >= '0' && name[0] <= '9')) return nullptr;
    TImageInfo* info = LoadSkinImage(name, type, mask);
    if (info == nullptr) return nullptr;
    if (type != nullptr) info->sResType = type;
    info->dwMask = mask;
    // If the image cannot be stored under its name, the decoded image is deleted and null is
    // returned.
    if (!m_mImageHash.Insert(name, info)) {
        delete info;
        return nullptr;
    }
    return info;
}

void CUIPaintManager::ClearImages() {
    for (int i = 0; i < m_mImageHash.GetSize(); i++) {
        const char* key = m_mImageHash.GetAt(i);
        // The stored images are deleted before RemoveAll drops their keys.
        if (key) delete static_cast<TImageInfo*>(m_mImageHash.Find(key, false));
    }
    m_mImageHash.RemoveAll();
}

void CUIPaintManager::AddClassDefaults(const char* controlName, const char* attrList) {
    // The first registration for a class wins; later calls for the same class change nothing.
    if (m_DefaultAttrHash.Find(controlName) != nullptr) return;
    auto* list = new CUIString(attrList);
    if (!m_DefaultAttrHash.Insert(controlName, list)) delete list;
}

const char* CUIPaintManager::GetClassDefaults(const char* controlName) const {
    // The nearest manager on the chain that has defaults for the class supplies them, so a child's
    // list overrides its parents'.
    for (const CUIPaintManager* m = this; m; m = m->m_pParentResourcePM) {
        auto* list = static_cast<CUIString*>(m->m_DefaultAttrHash.Find(controlName));
        if (list) return list->GetData();
    }
    return nullptr;
}

void CUIPaintManager::ClearClassDefaults() {
    for (int i = 0; i < m_DefaultAttrHash.GetSize(); i++) {
        const char* key = m_DefaultAttrHash.GetAt(i);
        if (key) delete static_cast<CUIString*>(m_DefaultAttrHash.Find(key, false));
    }
    m_DefaultAttrHash.RemoveAll();
}

}  // namespace WinlessUI

/*
 * Wraps the Win32 SIZE, POINT and RECT structs in classes that add constructors, arithmetic and
 * rectangle queries without adding data members. CRect builds on the other two: Size, TopLeft,
 * BottomRight and CenterPoint hand back CSize and CPoint values. Its conversion operators let a
 * CRect go straight to calls taking a RECT pointer. MulDiv sits alongside for scaled integer
 * arithmetic.
 */
#pragma once
// CPoint, CSize and CRect: the value types every window and drawing call takes.
// Rectangles are half-open: right and bottom lie just outside.
#include <algorithm>

#include "platform/WinTypes.h"

class CSize : public SIZE {
public:
    CSize() : SIZE{0, 0} {}
    CSize(int x, int y) : SIZE{x, y} {}
    CSize(const SIZE& s) : SIZE(s) {}
    // Both sides taken alike, so C++20's reversed comparisons find nothing to choose between;
    // != is the negation the language writes from ==.
    friend bool operator==(const SIZE& a, const SIZE& b) { return a.cx == b.cx && a.cy == b.cy; }
};

class CPoint : public POINT {
public:
    CPoint() : POINT{0, 0} {}
    CPoint(int x_, int y_) : POINT{x_, y_} {}
    CPoint(const POINT& p) : POINT(p) {}
    // Unpacks the signed x and y halves of an LPARAM through GET_X_LPARAM and GET_Y_LPARAM;
    // explicit, so a bare integer never turns into a point by accident.
    explicit CPoint(LPARAM lp) : POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)} {}
    void Offset(int dx, int dy) {
        x += dx;
        y += dy;
    }
    friend bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
    CPoint operator+(const POINT& o) const { return CPoint(x + o.x, y + o.y); }
    CPoint operator-(const POINT& o) const { return CPoint(x - o.x, y - o.y); }
};

class CRect : public RECT {
public:
    CRect() : RECT{0, 0, 0, 0} {}
    CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
    CRect(const RECT& r) : RECT(r) {}
    // A null pointer yields the all-zero rectangle instead of being dereferenced.
    CRect(const RECT* r) : RECT(r ? *r : RECT{0, 0, 0, 0}) {}
    // Size is added to the corner: (10, 20) with (30, 5) gives {10, 20, 40, 25}.
    CRect(POINT p, SIZE s) : RECT{p.x, p.y, p.x + s.cx, p.y + s.cy} {}
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    CSize Size() const { return CSize(Width(), Height()); }
    CPoint TopLeft() const { return CPoint(left, top); }
    CPoint BottomRight() const { return CPoint(right, bottom); }
    // Integer division truncates toward zero: {0, 0, 5, 5} centres on (2, 2), and negative sums
    // round toward zero rather than down.
    CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }
    // Zero width or height, or an inverted rectangle, counts as empty: {5, 5, 5, 9} is empty but
    // not null.
    bool IsRectEmpty() const { return right <= left || bottom <= top; }
    bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool PtInRect(POINT p) const {
        // Half-open test: in {0, 0, 10, 10}, (9, 9) is inside and (10, 0) is not.
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void SetRect(int l, int t, int r, int b) {
        left = l;
        top = t;
        right = r;
        bottom = b;
    }
    void SetRectEmpty() { SetRect(0, 0, 0, 0); }
    void OffsetRect(int dx, int dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void OffsetRect(POINT p) { OffsetRect(p.x, p.y); }
    // Each side moves outward, so width grows by 2 * dx: {0, 0, 10, 10} inflated by (2, 1) becomes
    // {-2, -1, 12, 11}.
    void InflateRect(int dx, int dy) {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    void InflateRect(int l, int t, int r, int b) {
        left -= l;
        top -= t;
        right += r;
        bottom += b;
    }
    void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
    void DeflateRect(int l, int t, int r, int b) { InflateRect(-l, -t, -r, -b); }
    void NormalizeRect() {
        if (left > right) std::swap(left, right);
        if (top > bottom) std::swap(top, bottom);
    }
    // Win32 semantics: an empty result is all zeros and returns false.
    bool IntersectRect(const RECT& a, const RECT& b) {
        // Built in a temporary first, so a or b may be this very rectangle.
        CRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom));
        if (r.IsRectEmpty()) {
            SetRectEmpty();
            return false;
        }
        *this = r;
        return true;
    }
    bool UnionRect(const RECT& a, const RECT& b) {
        const CRect ra(a), rb(b);
        // An empty input is ignored; when both are empty the result is b as given, not zeros, and
        // the call returns false.
        if (ra.IsRectEmpty()) {
            *this = rb;
            return !rb.IsRectEmpty();
        }
        if (rb.IsRectEmpty()) {
            *this = ra;
            return true;
        }
        // Reached only when both are non-empty, so the min and max give the smallest box holding
        // both.
        SetRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom));
        return true;
    }
    friend bool operator==(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
    // Lets a CRect be passed wherever LPRECT or LPCRECT is expected.
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
};

// a * b / c rounded to the nearest integer, halves away from zero, in 64 bits; -1 when c
// is 0 (the classic answer).
inline int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const long long p = (long long)a * b;
    long long q = p / c;
    const long long r = p % c;
    // Rounds by comparing twice the remainder with the divisor: MulDiv(5, 1, 2) has q = 2, r = 1,
    // 2 >= 2, so 3; MulDiv(-5, 1, 2) has q = -2, r = -1, signs differ, so -3.
    if (2 * (r < 0 ? -r : r) >= (c < 0 ? -c : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
    return (int)q;
}

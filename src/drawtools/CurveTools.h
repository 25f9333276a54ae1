/*
 * Declares six curve drawing tools. Each overrides its base's Clone, DrawShape (DrawItem for the
 * three-point curve) and the two name accessors. The base is CRecRgnLines for four of them,
 * CJNXTool for CDSLXTool and CTriangleLines for CSDQXTool. Only the circle and the ellipse replace
 * the base's HitSegments.
 */
#pragma once
// Tools that draw curves from their anchors: circle, ellipse, sine line, parabola,
// logarithmic spiral and the three-point curve. Sampled curves record every step as a
// segment, so the hit test walks the polyline.

#include "drawtools/GannTools.h"
#include "drawtools/TriangleLines.h"

class CCircleTool : public CRecRgnLines {
public:
    std::shared_ptr<CRecRgnLines> Clone() const override;
    bool HitSegments(int x, int y) override;
    void DrawShape(DrawMode mode) override;
    // The type name is a key separate from the class name and the display name, as CParaBolaLines
    // answering "PWXTool" shows.
    const char* GetTypeName() const override { return "CircleTool"; }
    const char* GetDisplayName() const override { return "圆形"; }
    double Radius() const;

};

class CEllipseTool : public CRecRgnLines {
public:
    std::shared_ptr<CRecRgnLines> Clone() const override;
    bool HitSegments(int x, int y) override;
    void DrawShape(DrawMode mode) override;
    const char* GetTypeName() const override { return "EllipseTool"; }
    const char* GetDisplayName() const override { return "椭圆"; }

};

// Has no HitSegments override, so hits go through CRecRgnLines' own test, as they do for
// CParaBolaLines.
class CSinLineTool : public CRecRgnLines {
public:
    std::shared_ptr<CRecRgnLines> Clone() const override;
    void DrawShape(DrawMode mode) override;
    const char* GetTypeName() const override { return "SinLineTool"; }
    const char* GetDisplayName() const override { return "正弦线"; }

};

class CParaBolaLines : public CRecRgnLines {
public:
    // A compile-time bound of 100000 that the parabola class carries for its samples.
    static constexpr int kMaxSamples = 100000;
    std::shared_ptr<CRecRgnLines> Clone() const override;
    void DrawShape(DrawMode mode) override;
    const char* GetTypeName() const override { return "PWXTool"; }
    const char* GetDisplayName() const override { return "抛物线"; }

};

class CDSLXTool : public CJNXTool {
public:
    std::shared_ptr<CRecRgnLines> Clone() const override;
    void DrawShape(DrawMode mode) override;
    const char* GetTypeName() const override { return "DSLXTool"; }
    const char* GetDisplayName() const override { return "对数螺旋线"; }

};

class CSDQXTool : public CTriangleLines {
public:
    std::shared_ptr<CRecRgnLines> Clone() const override;
    // Paints per item index of the triangle base rather than overriding DrawShape.
    void DrawItem(int index, DrawMode mode) override;
    const char* GetTypeName() const override { return "SDQXTool"; }
    const char* GetDisplayName() const override { return "三点曲线"; }
};

// 10,000 candles (a body rectangle and a high-low line each) on a 1920x1080 image:
// through the layer's device context, against the same drawing with QPainter directly.
// Twice: on a bitmap, and on a window's back buffer at device-pixel ratio 2 (the process
// runs as on a HiDPI screen) against QPainter on an image of that ratio.
// Each ratio is taken from the two drawn by turns in one loop, so that both meet the same
// speed of the machine; the separate benchmarks show each one's time alone.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "ByTurns.h"
#include "RatioReporter.h"
#include "platform/App.h"
#include "platform/Gdi.h"
#include "platform/Wnd.h"

namespace {

struct Candle {
    int x, open, close, high, low;
};

const std::vector<Candle>& Candles() {
    static const std::vector<Candle> candles = [] {
        std::vector<Candle> v;
        std::mt19937 rng(20240601);
        std::uniform_int_distribution<int> step(-12, 12), wick(0, 20);
        int price = 540;
        for (int i = 0; i < 10000; ++i) {
            int open = price, close = std::clamp(price + step(rng), 40, 1040);
            int high = std::max(open, close) + wick(rng), low = std::min(open, close) - wick(rng);
            v.push_back({i * 1920 / 10000, open, close, std::min(high, 1079), std::max(low, 0)});
            price = close;
        }
        return v;
    }();
    return candles;
}

constexpr COLORREF kUp = RGB(255, 77, 77);
constexpr COLORREF kDown = RGB(77, 255, 77);

// The candles with QPainter on an image of the given device-pixel ratio. At ratio 1 the
// pens are cosmetic; above it a one-pixel line is a logical pixel wide along the pixel
// centres, as the device context draws it there.
class QPainterCandles {
public:
    explicit QPainterCandles(qreal ratio)
        : m_img(int(1920 * ratio), int(1080 * ratio), QImage::Format_RGB32),
          m_hidpi(ratio > 1),
          m_half(m_hidpi ? 0.5 : 0.0),
          m_upPen(QColor(255, 77, 77), m_hidpi ? 1 : 0),
          m_downPen(QColor(77, 255, 77), m_hidpi ? 1 : 0),
          m_upBrush(QColor(255, 77, 77)),
          m_downBrush(QColor(77, 255, 77)) {
        m_img.setDevicePixelRatio(ratio);
        m_upPen.setCapStyle(Qt::FlatCap);
        m_downPen.setCapStyle(Qt::FlatCap);
    }

    void Draw() {
        m_img.fill(0xff101218);
        QPainter p(&m_img);
        for (const Candle& c : Candles()) {
            const bool rising = c.close >= c.open;
            p.setPen(rising ? m_upPen : m_downPen);
            p.setBrush(rising ? m_upBrush : m_downBrush);
            int top = 1080 - std::max(c.open, c.close), bottom = 1080 - std::min(c.open, c.close);
            p.drawLine(QPointF(c.x + 1 + m_half, 1080 - c.high),
                       QPointF(c.x + 1 + m_half, 1080 - c.low + (m_hidpi ? 1 : 0)));
            p.drawRect(QRectF(c.x + m_half, top + m_half, 2, std::max(bottom - top, 1)));
        }
        p.end();
        benchmark::DoNotOptimize(m_img.constBits());
    }

private:
    QImage m_img;
    bool m_hidpi;
    qreal m_half;
    QPen m_upPen, m_downPen;
    QBrush m_upBrush, m_downBrush;
};

// The same candles through a device context.
class DeviceContextCandles {
public:
    void Draw(CDC& dc) {
        const CRect all(0, 0, 1920, 1080);
        dc.FillSolidRect(&all, RGB(24, 18, 16));
        for (const Candle& c : Candles()) {
            const bool rising = c.close >= c.open;
            dc.SelectObject(rising ? &m_upPen : &m_downPen);
            dc.SelectObject(rising ? &m_upBrush : &m_downBrush);
            int top = 1080 - std::max(c.open, c.close), bottom = 1080 - std::min(c.open, c.close);
            dc.MoveTo(c.x + 1, 1080 - c.high);
            dc.LineTo(c.x + 1, 1080 - c.low + 1);
            dc.Rectangle(c.x, top, c.x + 3, top + std::max(bottom - top, 1) + 1);
        }
        benchmark::DoNotOptimize(dc.GetPixel(0, 0));
    }

private:
    CPen m_upPen{PS_SOLID, 1, kUp}, m_downPen{PS_SOLID, 1, kDown};
    CBrush m_upBrush{kUp}, m_downBrush{kDown};
};

// A bitmap of the candles' size in a memory device context.
struct BitmapDC {
    CDC dc;
    CBitmap bmp;
    BitmapDC() {
        dc.CreateCompatibleDC(nullptr);
        bmp.CreateCompatibleBitmap(&dc, 1920, 1080);
        dc.SelectObject(&bmp);
    }
};

void BM_Candles_QPainter(benchmark::State& state) {
    QPainterCandles candles(1);
    for (auto _ : state) candles.Draw();
}

void BM_Candles_DeviceContext(benchmark::State& state) {
    BitmapDC target;
    DeviceContextCandles candles;
    for (auto _ : state) candles.Draw(target.dc);
}

void BM_Candles_QPainter_HiDpi(benchmark::State& state) {
    QPainterCandles candles(2);
    for (auto _ : state) candles.Draw();
}

// A 1920 x 1080 window whose back buffer a window context draws on; the benchmark is
// skipped when none can be made.
bool MakeWindow(CWnd& wnd, benchmark::State& state) {
    if (wnd.CreateEx(0, nullptr, "", WS_POPUP, CRect(0, 0, 1920, 1080), nullptr, 0)) return true;
    state.SkipWithError("no window");
    return false;
}

// A window's back buffer, at the ratio 2 this process runs with.
void BM_Candles_WindowDC_HiDpi(benchmark::State& state) {
    CWnd wnd;
    if (!MakeWindow(wnd, state)) return;
    CClientDC dc(&wnd);
    DeviceContextCandles candles;
    for (auto _ : state) candles.Draw(dc);
}

// The device context's drawing and QPainter's by turns in one loop (see ByTurns.h), on the
// targets of the separate benchmarks above: the counter "over_qpainter" is the device
// context's time over QPainter's in the repetition. Each timed drawing follows an untimed
// one of its own, as it follows one in its separate benchmark: straight after the other's,
// a drawing on a 3840 x 2160 target finds less of its own in the caches (in three runs
// QPainter's took 19 to 46% longer, the device context's up to 28%), which read the ratio low.
template <class DeviceContext, class Painter>
void ByTurns(benchmark::State& state, DeviceContext deviceContext, Painter painter) {
    RunByTurns(state, "over_qpainter", [&] { return SecondsAfterOne(1, deviceContext); },
               [&] { return SecondsAfterOne(1, painter); });
}

void BM_Candles_DeviceContextOverQPainter(benchmark::State& state) {
    BitmapDC target;
    DeviceContextCandles candles;
    QPainterCandles painted(1);
    ByTurns(state, [&] { candles.Draw(target.dc); }, [&] { painted.Draw(); });
}

void BM_Candles_WindowDCOverQPainter_HiDpi(benchmark::State& state) {
    CWnd wnd;
    if (!MakeWindow(wnd, state)) return;
    CClientDC dc(&wnd);
    DeviceContextCandles candles;
    QPainterCandles painted(2);
    ByTurns(state, [&] { candles.Draw(dc); }, [&] { painted.Draw(); });
}

BENCHMARK(BM_Candles_QPainter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles_DeviceContext)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles_QPainter_HiDpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles_WindowDC_HiDpi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Candles_DeviceContextOverQPainter)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(BenchMinTime(1));
BENCHMARK(BM_Candles_WindowDCOverQPainter_HiDpi)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(BenchMinTime(1));

}  // namespace

int main(int argc, char** argv) {
    UseOffscreenPlatform();
    setenv("QT_SCALE_FACTOR", "2", 1);  // windows get back buffers of device-pixel ratio 2
    static int qargc = 1;
    static char name[] = "bench_platform";
    static char* qargv[] = {name, nullptr};
    platform::Initialize(qargc, qargv);
    RatioReporter reporter;
    // Candles drawn through the device context against QPainter drawing the same, by turns
    // in one loop.
    reporter.AddCounterRatio("platform.device_context_over_qpainter",
                             "BM_Candles_DeviceContextOverQPainter", "over_qpainter", 1.2);
    // The same on a window's back buffer at device-pixel ratio 2.
    reporter.AddCounterRatio("platform.hidpi_window_dc_over_qpainter",
                             "BM_Candles_WindowDCOverQPainter_HiDpi", "over_qpainter", 1.2);
    return RunBenchmarks(argc, argv, reporter);
}

/*
 * Turns a path into a blurred, tinted bitmap and draws it through the painter. paint() maps the
 * shape to device pixels, rasterises its coverage into an 8-bit mask, passes that as floats to
 * blur() and tints the result into a premultiplied image; blur() takes its weights from
 * gaussianKernel(). Nothing is kept between calls, so each one that draws pays for the whole blur
 * again.
 */
#include "ui/theme/DropShadow.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace DropShadow {

namespace {

// Weights for the offsets -radius to radius, cut off at three sigma and divided by their sum so
// that a fully covered area stays at 1. For sigma 2.75 the radius is ceil(8.25) = 9, giving 19
// weights. Sigma must be above zero, as it divides the exponent.
std::vector<float> gaussianKernel(qreal sigma) {
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    std::vector<float> kernel(std::size_t(2 * radius + 1));
    float sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        const float w = float(std::exp(-(i * i) / (2 * sigma * sigma)));
        kernel[std::size_t(i + radius)] = w;
        sum += w;
    }
    for (float &w : kernel)
        w /= sum;
    return kernel;
}

// Separable Gaussian over one channel of w x h values, in place.
void blur(std::vector<float> &values, int w, int h, qreal sigma) {
    // Without blur the mask stays as it is and gives a hard-edged shadow.
    if (sigma <= 0)
        return;
    const std::vector<float> kernel = gaussianKernel(sigma);
    const int radius = int(kernel.size() / 2);
    std::vector<float> scratch(values.size(), 0.0f);
    for (int y = 0; y < h; ++y) {
        const float *row = values.data() + std::size_t(y) * std::size_t(w);
        float *out = scratch.data() + std::size_t(y) * std::size_t(w);
        for (int x = 0; x < w; ++x) {
            const int from = std::max(0, x - radius);
            const int to = std::min(w - 1, x + radius);
            // Where the window is cut at the left edge, the weights start later too: with radius 9
            // and x = 2, from is 0 and the first index is 7, the weight of offset -2. Pixels
            // beyond the edge count as transparent.
            const float *weights = kernel.data() + (from - x + radius);
            float acc = 0;
            for (int xx = from; xx <= to; ++xx)
                acc += row[xx] * *weights++;
            out[x] = acc;
        }
    }
    // Vertical pass row by row, so both passes walk memory in order.
    std::fill(values.begin(), values.end(), 0.0f);
    for (int y = 0; y < h; ++y) {
        float *out = values.data() + std::size_t(y) * std::size_t(w);
        for (int k = -radius; k <= radius; ++k) {
            const int yy = y + k;
            if (yy < 0 || yy >= h)
                continue;
            const float weight = kernel[std::size_t(k + radius)];
            const float *in = scratch.data() + std::size_t(yy) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                out[x] += in[x] * weight;
        }
    }
}

} // namespace

void paint(QPainter &painter, const QPainterPath &shape, const QPointF &offset, qreal blurAmount,
           const QColor &colour) {
    QPaintDevice *device = painter.device();
    if (!device || shape.isEmpty() || colour.alpha() == 0)
        return;
    const qreal dpr = device->devicePixelRatioF();
    // Shape in device pixels (deviceTransform includes the pixel ratio of high-dpi
    // devices, which combinedTransform does not always).
    const QTransform toDevice = painter.deviceTransform();
    const QPainterPath devicePath = toDevice.map(shape);
    const qreal sigma = blurAmount / 2 * dpr;
    // Room for the blur to run out, plus two pixels for rounding and soft edges. A blur of 5.5 at
    // pixel ratio 2 gives sigma 5.5 and a margin of 17 + 2 = 19.
    const int margin = int(std::ceil(3 * sigma)) + 2;
    const QRect bounds = devicePath.boundingRect().toAlignedRect().adjusted(-margin, -margin, margin, margin);
    // A shadow above 64 Mi pixels is left out altogether, since each float buffer would take over
    // 256 MiB. The product is computed in 64 bits so that it cannot overflow.
    if (bounds.isEmpty() || qint64(bounds.width()) * bounds.height() > 64LL * 1024 * 1024)
        return;

    QImage mask(bounds.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        // Moves the corner of the bounds to the mask's origin; drawImage() below adds the same
        // corner back.
        maskPainter.translate(-bounds.topLeft());
        maskPainter.fillPath(devicePath, Qt::black);
    }

    const int w = mask.width();
    const int h = mask.height();
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar *line = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = line[x] / 255.0f;
    }
    blur(alpha, w, h, sigma);

    QImage shadow(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb base = colour.rgba();
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const float a = alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] * float(colour.alphaF());
            const int a8 = std::clamp(int(std::lround(a * 255.0f)), 0, 255);
            line[x] = qPremultiply(qRgba(qRed(base), qGreen(base), qBlue(base), a8));
        }
    }

    painter.save();
    // Draw in device pixels. Resetting leaves only the device's own pixel ratio, which is
    // undone exactly (a product with the inverse would be off by rounding and send the
    // image through the slow transformed path).
    painter.resetTransform();
    if (dpr != 1.0)
        painter.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    painter.drawImage(QPointF(bounds.topLeft()) + offset * dpr, shadow);
    painter.restore();
}

} // namespace DropShadow

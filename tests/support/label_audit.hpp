#pragma once

// Counts, for one shown second of a renderer, the drawn names a reader could not read: names that
// overlap another visible name, cover the playback timer, leave the frame, cover the date scale or a
// shown caption of the historical background.
// A name counts as visible from an opacity of 0.1. Shared by the tests and the render benchmark.
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <algorithm>
#include <vector>

#include "render/life_renderer.hpp"
#include "render/playback_caption.hpp"

namespace zorvik::label_audit {

struct Counts {
    long frames = 0;
    long names = 0;  // visible names over all frames
    long overlapping = 0;
    long over_timer = 0;
    long outside = 0;
    long over_scale = 0;
    long far_from_head = 0;  // a name that does not stand over its own head, within reach
    long over_caption = 0;   // a name over a shown caption of the historical background

    long faults() const {
        return overlapping + over_timer + outside + over_scale + far_from_head + over_caption;
    }
    Counts& operator+=(const Counts& o) {
        frames += o.frames;
        names += o.names;
        overlapping += o.overlapping;
        over_timer += o.over_timer;
        outside += o.outside;
        over_scale += o.over_scale;
        far_from_head += o.far_from_head;
        over_caption += o.over_caption;
        return *this;
    }
};

// The playback timer's box as the renderer draws it (font size 16, ending 18 from the right edge,
// baseline 42).
inline QRectF timer_box(const LifeRenderer& renderer, double seconds) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(16);
    const QFontMetricsF metrics(font);
    const QString text = playback_caption(seconds) + QStringLiteral(" / ") +
                         playback_caption(renderer.geometry->timeline.total_seconds);
    const double width = metrics.horizontalAdvance(text);
    return {renderer.size().width() - 18.0 - width, 42.0 - metrics.ascent(), width, metrics.height()};
}

// `labels`: label_layout() of the renderer's current second.
inline Counts count(const LifeRenderer& renderer, const std::vector<Label>& labels) {
    Counts c;
    c.frames = 1;
    const double w = renderer.size().width();
    const double h = renderer.size().height();
    const QRectF timer = timer_box(renderer, renderer.seconds());
    const double sx = renderer.scale_x();
    // The scale line with its year ticks (4 each side) and the current-time mark (5 each side, 2 high).
    const QRectF scale(sx - 4.0, 0.0, 8.0, h);
    const QRectF mark(sx - 5.0, renderer.head_y() - 1.0, 10.0, 2.0);
    std::vector<QRectF> captions;
    for (const HistoryLayer::Caption& caption : renderer.history().captions())
        if (caption.row >= 0 && caption.opacity_at(renderer.seconds()) > 0.0) captions.push_back(caption.box);
    std::vector<const Label*> visible;
    for (const Label& l : labels)
        if (l.opacity >= 0.1) visible.push_back(&l);
    c.names = static_cast<long>(visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) {
        const QRectF& a = visible[i]->rect;
        bool overlaps = false;
        for (std::size_t j = 0; j < visible.size() && !overlaps; ++j)
            overlaps = j != i && a.intersected(visible[j]->rect).width() > 1e-6 &&
                       a.intersected(visible[j]->rect).height() > 1e-6;
        c.overlapping += overlaps ? 1 : 0;
        c.over_timer += a.intersects(timer) ? 1 : 0;
        c.outside += (a.left() < -1e-6 || a.top() < -1e-6 || a.right() > w + 1e-6 || a.bottom() > h + 1e-6);
        c.over_scale += a.intersects(scale) || a.intersects(mark) ? 1 : 0;
        c.over_caption += std::any_of(captions.begin(), captions.end(),
                                      [&](const QRectF& box) { return a.intersects(box); });
        for (const Head& head : renderer.scene.heads) {
            if (head.person_id != visible[i]->person_id) continue;
            const QPointF p = renderer.point_on_screen(head.position);
            const bool over = p.x() >= a.left() - 1e-6 && p.x() <= a.right() + 1e-6 && a.bottom() < p.y() &&
                              p.y() - a.top() <= LabelLayout::LABEL_REACH + 1e-6;
            c.far_from_head += over ? 0 : 1;
        }
    }
    return c;
}

}  // namespace zorvik::label_audit

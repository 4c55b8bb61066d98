#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "application/video/video_export.hpp"

namespace zorvik {

class LifeViewport;

// Off-screen frames of the story's format with the playback renderer, timer hidden. Where the
// platform lets threads draw, each frame source draws on up to DRAWING_THREADS threads, each with its
// own GL context and renderer, each taking the next picture when free, and each with a reading thread
// beside it whose context shares its textures: a picture is drawn into one of the frame's two targets
// while the one before is waited for, converted to YUV 4:2:0 on the GPU (when planes are wanted) and
// read back through a pixel buffer, then encoded. What it holds, stage by stage:
// - set-up: the story's line mesh, the preview's when it offers one, else laid once for every drawing
//   thread (24 bytes a vertex and 4 an index, only the samples its strips need: 14 MB at 400 people,
//   twice that for a moment while it is put in order);
// - the first frames: each renderer uploads the mesh part by part (GPU buffers of the vertices as they
//   are and of indices in 16 bits where a part allows: 12 MB at 400 people), then keeps only its band
//   tables; the export's own offer of the mesh ends once every drawing thread has its renderer, so the
//   mesh itself goes as soon as it is uploaded, unless the preview holds it;
// - from then on, per drawing thread: three frame targets (not multisampled: everything on them
//   smooths its own edges; one depth and stencil buffer for all, 33 MB in all at 1080 x 1920), the renderer
//   with the mesh's GPU buffers, and in a software GL what the pictures in flight take to draw (which
//   grows with the lines on screen, and is kept to a few batches of SOFTWARE_FLUSH_TRIANGLES); per
//   reading thread the converted picture and a pixel buffer on the GPU (3.1 MB each); and DEPTH
//   pictures in memory (3.1 MB each for 1080 x 1920 planes).
class LifeVideoFrames final : public VideoFrameFactory {
  public:
    static constexpr int DEPTH = 4;
    static constexpr std::size_t DRAWING_THREADS = 2;
    // The second drawing thread is taken only when the story's line mesh is at most this big: its
    // renderer and context hold a copy of the mesh and, in a software GL, what each picture's lines
    // take to draw (about 60 MiB at 50 people, where the mesh is 1.6 MB, and 120 MiB at 400, where it
    // is 14 MB: there it would take the export past 600 MiB).
    static constexpr std::size_t SECOND_THREAD_MESH_BYTES = 8u << 20;
    // In a software GL the lines of a picture go to it in batches of about this many triangles (see
    // LifeLineLayer::flush_triangles): at 400 people a picture has up to 400 000. The GL holds what the
    // batches under way take to draw; smaller ones keep that lower at no cost in time (at 400 people
    // 568-574 MiB at the peak, against 569-605 with batches of 30 000).
    static constexpr std::size_t SOFTWARE_FLUSH_TRIANGLES = 12000;
    // And at most this many such batches under way at once (see LifeLineLayer::flushes_in_flight): the
    // GL would otherwise take a picture's batches far faster than it rasterises them and hold every
    // one, up to 260 MiB at 1,150 people. With two, the export's peak there is 710 MiB against 882,
    // in 40.3 s against 39.1; at 400 people neither the peak nor the time changes.
    static constexpr std::size_t SOFTWARE_FLUSHES_IN_FLIGHT = 2;
    // Where the drawing and reading threads of the frames made so far spent their time, in seconds
    // summed over the threads: laying out and issuing each picture's drawing, waiting for a free
    // target, waiting for the GL to finish drawing a picture, converting it and reading it into a
    // pixel buffer, and waiting for that and copying it out.
    struct StageSeconds {
        double drawing = 0.0;
        double waiting_for_target = 0.0;
        double rasterising = 0.0;
        double reading = 0.0;
        double copying = 0.0;
    };
    struct StageClock {
        std::atomic<std::int64_t> drawing{0};
        std::atomic<std::int64_t> waiting_for_target{0};
        std::atomic<std::int64_t> rasterising{0};
        std::atomic<std::int64_t> reading{0};
        std::atomic<std::int64_t> copying{0};
    };

    // `threaded` false: drawn on the calling thread when asked for (also where threads cannot draw).
    explicit LifeVideoFrames(bool threaded = true) : _threaded(threaded) {}
    StageSeconds stage_seconds() const;
    std::pair<int, int> resolution(const Json& visual) override;
    std::unique_ptr<VideoFrameSource> create(const LifeTrajectoryEngine& geometry, const Json& visual,
                                             bool planes) override;

  private:
    bool _threaded;
    std::shared_ptr<StageClock> _clock = std::make_shared<StageClock>();
};

// The whole playback of a geometry, finale included, in seconds.
double playback_seconds(const LifeTrajectoryEngine& geometry);

}  // namespace zorvik

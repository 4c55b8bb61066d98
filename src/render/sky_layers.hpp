#pragma once

#include <QOpenGLBuffer>
#include <QOpenGLShaderProgram>
#include <QOpenGLVertexArrayObject>
#include <QPointF>
#include <memory>
#include <vector>

class QOpenGLExtraFunctions;

namespace zorvik {

struct LayerView;

// One star as the star shader takes it (one instance of the 10 x 10 square).
struct SkyStarInstance {
    float x, y;        // logical centre (sky point x 0.5)
    float r, g, b, a;  // tint; alpha = twinkle amplitude
    float radius, halo, period, phase;
};

struct SkyThreadVertex {
    float x, y;
    float u, v;
    float r, g, b, a;
};

// All stars of the sky geometry in one instanced draw.
class SkyStarLayer final {
  public:
    bool initialize();
    void update(const std::vector<SkyStarInstance>& stars);
    void draw(QOpenGLExtraFunctions& f, const LayerView& view, QPointF offset, double playback_seconds);

  private:
    std::unique_ptr<QOpenGLShaderProgram> _program;
    QOpenGLVertexArrayObject _vao;
    QOpenGLBuffer _corners{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer _instances{QOpenGLBuffer::VertexBuffer};
    std::vector<SkyStarInstance> _pending;
    bool _dirty = false;
    int _count = 0;
    bool _failed = false;
};

// All constellation threads of the sky geometry as one mesh.
class SkyThreadLayer final {
  public:
    bool initialize();
    void update(const std::vector<SkyThreadVertex>& vertices, const std::vector<quint32>& indices);
    void draw(QOpenGLExtraFunctions& f, const LayerView& view, QPointF offset);

  private:
    std::unique_ptr<QOpenGLShaderProgram> _program;
    QOpenGLVertexArrayObject _vao;
    QOpenGLBuffer _vertices{QOpenGLBuffer::VertexBuffer};
    QOpenGLBuffer _indices{QOpenGLBuffer::IndexBuffer};
    std::vector<SkyThreadVertex> _pending_vertices;
    std::vector<quint32> _pending_indices;
    bool _dirty = false;
    int _count = 0;
    bool _failed = false;
};

}  // namespace zorvik

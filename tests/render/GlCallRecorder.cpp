/*
 * Stands in for a set of GL functions: a wrapper notes its arguments and hands the call on to the
 * next library that defines the same symbol. The notes go through add into one shared list, but
 * only between startRecording and stopRecording, which gives the list to the caller. blocksOf and
 * countCalls then work on that list alone and need no GL context. captureFeedback takes another
 * path: it lets GL transform and clip the drawing and decodes the feedback buffer, so it needs a
 * current context. The flag and the list have no lock, so GL calls and start/stop belong on one
 * thread.
 */
#include "render/GlCallRecorder.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace quorvel_test {
namespace {

// Off until startRecording, so calls made while a context is being set up are forwarded without
// being noted.
bool recording = false;
// A function-local static is built on first use, so a GL call made during static initialisation
// would still find a constructed list.
std::vector<GlCallRecord>& records() {
    static std::vector<GlCallRecord> list;
    return list;
}

// Arguments a call lacks stay 0 in its record, so a 0 in a or v can mean either a real zero or
// "not given".
void add(GlCall call, unsigned int a = 0, unsigned int b = 0, double x = 0, double y = 0, double z = 0, double w = 0) {
    if (!recording) return;
    GlCallRecord r;
    r.call = call;
    r.a = a;
    r.b = b;
    r.v[0] = x;
    r.v[1] = y;
    r.v[2] = z;
    r.v[3] = w;
    records().push_back(r);
}

// RTLD_NEXT searches the objects loaded after this one. A plain lookup could find the wrapper
// itself, which would then call itself without end. F is taken on trust by the cast, so it must
// match the GL function's real signature.
template <class F>
F real(const char* name) {
    void* f = dlsym(RTLD_NEXT, name);
    if (!f) {
        std::fprintf(stderr, "GlCallRecorder: no real %s\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

void startRecording() {
    records().clear();
    recording = true;
}

std::vector<GlCallRecord> stopRecording() {
    recording = false;
    std::vector<GlCallRecord> out;
    // Swapping moves the records out without copying them and leaves the shared list empty.
    out.swap(records());
    return out;
}

// Replays the records as a small state machine. Normal, colour and texture coordinate carry over
// from one block to the next, as GL's current values do; only hasTexcoord starts again at each
// Begin. It therefore tells whether this block set a coordinate before the vertex, not whether the
// value is meaningful.
std::vector<GlBlock> blocksOf(const std::vector<GlCallRecord>& list) {
    std::vector<GlBlock> blocks;
    double normal[3] = {0, 0, 1};
    double color[4] = {1, 1, 1, 1};
    double texcoord[2] = {0, 0};
    bool hasTexcoord = false;
    GlBlock* open = nullptr;
    for (const GlCallRecord& r : list) {
        switch (r.call) {
            case GlCall::Begin:
                blocks.emplace_back();
                blocks.back().mode = r.a;
                // The pointer into the vector holds until the next emplace_back, which happens
                // only here and is followed by a new assignment.
                open = &blocks.back();
                hasTexcoord = false;
                break;
            case GlCall::End:
                open = nullptr;
                break;
            case GlCall::Normal:
                for (int i = 0; i < 3; ++i) normal[i] = r.v[i];
                break;
            case GlCall::Color:
                for (int i = 0; i < 4; ++i) color[i] = r.v[i];
                break;
            case GlCall::TexCoord:
                texcoord[0] = r.v[0];
                texcoord[1] = r.v[1];
                hasTexcoord = true;
                break;
            case GlCall::Vertex:
                // A vertex outside Begin/End belongs to no block and is dropped.
                if (open) {
                    GlBlock::Corner c;
                    for (int i = 0; i < 3; ++i) {
                        c.position[i] = r.v[i];
                        c.normal[i] = normal[i];
                    }
                    for (int i = 0; i < 4; ++i) c.color[i] = color[i];
                    c.texcoord[0] = texcoord[0];
                    c.texcoord[1] = texcoord[1];
                    c.hasTexcoord = hasTexcoord;
                    open->corners.push_back(c);
                }
                break;
            // Matrix calls are not applied, so positions stay as passed in. CallList is not
            // expanded either: a list's vertices appear where the list was compiled, if that was
            // recorded.
            default:
                break;
        }
    }
    return blocks;
}

int countCalls(const std::vector<GlCallRecord>& list, GlCall call) {
    int n = 0;
    for (const GlCallRecord& r : list) n += r.call == call;
    return n;
}

// What a holds depends on the call: the capability for Enable, but the texture name, not the
// target, for BindTexture, and the parameter name for Material.
int countCalls(const std::vector<GlCallRecord>& list, GlCall call, unsigned int a) {
    int n = 0;
    for (const GlCallRecord& r : list) n += r.call == call && r.a == a;
    return n;
}

// The matrix pushes and glDisable calls below go through this file's own wrappers, so they show up
// in a recording that is running at the time.
std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw, double range) {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // Near and far are -range and range, so eye z = range lands at depth 0. Whatever lies outside
    // the box is clipped, which can change a polygon's vertex count.
    glOrtho(-range, range, -range, range, -range, range);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glPushAttrib(GL_ENABLE_BIT);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);

    std::vector<GLfloat> buffer(1 << 20);
    // The buffer has to be given before feedback mode is entered; GL refuses it afterwards.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of floats written, not of primitives. It is
    // negative if the buffer overflowed; the loop below then does not run and the result is empty.
    const GLint count = glRenderMode(GL_RENDER);

    glPopAttrib();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    // Window coordinates back to eye coordinates; depth 0..1 maps to z +range..-range.
    auto readVertex = [&](int& i, FeedbackPrimitive& p) {
        // With a viewport 640 wide starting at 0 and range 1000, window x 480 gives 480 / 640 * 2
        // - 1 = 0.5, so eye x 500.
        const double x = (buffer[i] - viewport[0]) / viewport[2] * 2 - 1;
        const double y = (buffer[i + 1] - viewport[1]) / viewport[3] * 2 - 1;
        const double z = buffer[i + 2] * 2 - 1;
        p.vertices.push_back({x * range, y * range, -z * range});
        p.colors.push_back({buffer[i + 3], buffer[i + 4], buffer[i + 5], buffer[i + 6]});
        // GL_3D_COLOR writes x, y, z and four colour values per vertex. The index is shared with
        // the loop, so it must move by exactly this much.
        i += 7;
    };
    std::vector<FeedbackPrimitive> out;
    for (int i = 0; i < count;) {
        const int token = static_cast<int>(buffer[i++]);
        FeedbackPrimitive p;
        if (token == GL_POINT_TOKEN) {
            p.kind = FeedbackPrimitive::Point;
            readVertex(i, p);
        } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            p.kind = FeedbackPrimitive::Line;
            readVertex(i, p);
            readVertex(i, p);
        } else if (token == GL_POLYGON_TOKEN) {
            p.kind = FeedbackPrimitive::Polygon;
            // A polygon stores its vertex count first: a triangle takes 2 + 3 * 7 = 23 floats with
            // its token.
            const int n = static_cast<int>(buffer[i++]);
            for (int k = 0; k < n; ++k) readVertex(i, p);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            // Steps over the marker's single value, so that the next read starts on a token.
            ++i;
            continue;
        } else {
            // Bitmap and pixel tokens carry one vertex; nothing of ours draws them.
            p.kind = FeedbackPrimitive::Point;
            readVertex(i, p);
        }
        out.push_back(p);
    }
    return out;
}

// Vertices shared between primitives count once for each: two triangles forming a quad give 6, not
// 4.
int countFeedbackVertices(const std::vector<FeedbackPrimitive>& primitives, FeedbackPrimitive::Kind kind) {
    int n = 0;
    for (const FeedbackPrimitive& p : primitives)
        if (p.kind == kind) n += static_cast<int>(p.vertices.size());
    return n;
}

}  // namespace quorvel_test

using quorvel_test::add;
using quorvel_test::GlCall;
using quorvel_test::real;

// The static makes each wrapper look up its function once, on its first call.
#define FORWARD(name, type) static const auto fn = real<type>(#name)

extern "C" {

void glBegin(GLenum mode) {
    FORWARD(glBegin, void (*)(GLenum));
    add(GlCall::Begin, mode);
    fn(mode);
}
void glEnd() {
    FORWARD(glEnd, void (*)());
    add(GlCall::End);
    fn();
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    FORWARD(glVertex3d, void (*)(GLdouble, GLdouble, GLdouble));
    add(GlCall::Vertex, 0, 0, x, y, z);
    fn(x, y, z);
}
void glVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    FORWARD(glVertex3f, void (*)(GLfloat, GLfloat, GLfloat));
    // Floats widen to double, so 0.1f is recorded as about 0.1000000015; compare with the float
    // value, not with 0.1.
    add(GlCall::Vertex, 0, 0, x, y, z);
    fn(x, y, z);
}
void glNormal3f(GLfloat x, GLfloat y, GLfloat z) {
    FORWARD(glNormal3f, void (*)(GLfloat, GLfloat, GLfloat));
    add(GlCall::Normal, 0, 0, x, y, z);
    fn(x, y, z);
}
void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    FORWARD(glColor3f, void (*)(GLfloat, GLfloat, GLfloat));
    // GL sets alpha to 1 for three-component colours, and the record does the same.
    add(GlCall::Color, 0, 0, r, g, b, 1);
    fn(r, g, b);
}
void glColor4fv(const GLfloat* c) {
    FORWARD(glColor4fv, void (*)(const GLfloat*));
    add(GlCall::Color, 0, 0, c[0], c[1], c[2], c[3]);
    fn(c);
}
void glTexCoord2f(GLfloat s, GLfloat t) {
    FORWARD(glTexCoord2f, void (*)(GLfloat, GLfloat));
    add(GlCall::TexCoord, 0, 0, s, t);
    fn(s, t);
}
void glCallList(GLuint list) {
    FORWARD(glCallList, void (*)(GLuint));
    add(GlCall::CallList, list);
    fn(list);
}
void glNewList(GLuint list, GLenum mode) {
    FORWARD(glNewList, void (*)(GLuint, GLenum));
    add(GlCall::NewList, list, mode);
    fn(list, mode);
}
void glEndList() {
    FORWARD(glEndList, void (*)());
    add(GlCall::EndList);
    fn();
}
GLuint glGenLists(GLsizei range) {
    FORWARD(glGenLists, GLuint(*)(GLsizei));
    // Forwarded before it is recorded, unlike the other wrappers, because the first name is known
    // only from the result.
    const GLuint first = fn(range);
    add(GlCall::GenLists, first, range);
    return first;
}
void glDeleteLists(GLuint list, GLsizei range) {
    FORWARD(glDeleteLists, void (*)(GLuint, GLsizei));
    add(GlCall::DeleteLists, list, range);
    fn(list, range);
}
void glPushMatrix() {
    FORWARD(glPushMatrix, void (*)());
    add(GlCall::PushMatrix);
    fn();
}
void glPopMatrix() {
    FORWARD(glPopMatrix, void (*)());
    add(GlCall::PopMatrix);
    fn();
}
void glMultMatrixf(const GLfloat* m) {
    FORWARD(glMultMatrixf, void (*)(const GLfloat*));
    // Keeps only part of the column-major matrix: the translation in v[0] to v[2] and the first
    // diagonal element in v[3].
    add(GlCall::MultMatrix, 0, 0, m[12], m[13], m[14], m[0]);
    fn(m);
}
void glEnable(GLenum cap) {
    FORWARD(glEnable, void (*)(GLenum));
    add(GlCall::Enable, cap);
    fn(cap);
}
void glDisable(GLenum cap) {
    FORWARD(glDisable, void (*)(GLenum));
    add(GlCall::Disable, cap);
    fn(cap);
}
void glBindTexture(GLenum target, GLuint texture) {
    FORWARD(glBindTexture, void (*)(GLenum, GLuint));
    // The texture goes first, against GL's argument order, so countCalls can match on it.
    add(GlCall::BindTexture, texture, target);
    fn(target, texture);
}
void glLightModeli(GLenum pname, GLint param) {
    FORWARD(glLightModeli, void (*)(GLenum, GLint));
    add(GlCall::LightModel, pname, static_cast<unsigned int>(param));
    fn(pname, param);
}
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
    FORWARD(glMaterialfv, void (*)(GLenum, GLenum, const GLfloat*));
    // Shininess has a single value, so the array may hold just one float; reading params[1] could
    // run past its end.
    add(GlCall::Material, pname, face, params[0], pname == GL_SHININESS ? 0 : params[1],
        pname == GL_SHININESS ? 0 : params[2], pname == GL_SHININESS ? 0 : params[3]);
    fn(face, pname, params);
}
void glMaterialf(GLenum face, GLenum pname, GLfloat param) {
    FORWARD(glMaterialf, void (*)(GLenum, GLenum, GLfloat));
    add(GlCall::Material, pname, face, param);
    fn(face, pname, param);
}
void glDeleteTextures(GLsizei n, const GLuint* textures) {
    FORWARD(glDeleteTextures, void (*)(GLsizei, const GLuint*));
    // One record per name, so deleting three textures at once counts as three.
    for (GLsizei i = 0; i < n; ++i) add(GlCall::DeleteTextures, textures[i]);
    fn(n, textures);
}
void glScalef(GLfloat x, GLfloat y, GLfloat z) {
    FORWARD(glScalef, void (*)(GLfloat, GLfloat, GLfloat));
    add(GlCall::Scale, 0, 0, x, y, z);
    fn(x, y, z);
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) {
    FORWARD(glTranslatef, void (*)(GLfloat, GLfloat, GLfloat));
    add(GlCall::Translate, 0, 0, x, y, z);
    fn(x, y, z);
}
void glLineWidth(GLfloat width) {
    FORWARD(glLineWidth, void (*)(GLfloat));
    add(GlCall::LineWidth, 0, 0, width);
    fn(width);
}

}  // extern "C"

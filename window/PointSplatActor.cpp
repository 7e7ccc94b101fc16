/*
 * Draws a point cloud without OpenGL's points: each render projects the points on the CPU into a
 * picture with depth, which one textured quad then puts on the screen. setCloud keeps the cloud,
 * its colours and its bounds, and RenderOpaqueGeometry does the rest in a fixed order. First
 * prepare readies the buffer, textures and shader for the window and viewport size, then the
 * points are splatted and resolved into splats_, and last draw uploads the covered rectangle and
 * renders it. The OpenGL objects belong to window_; releasing them leaves the cloud in place, so a
 * later render can build them again.
 */
#include "PointSplatActor.h"

#include "CloudPolyData.h"

// OpenGL's functions, through VTK's loader; before any other OpenGL header.
#include <vtk_glew.h>

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkMatrix4x4.h>
#include <vtkObjectFactory.h>
#include <vtkOpenGLQuadHelper.h>
#include <vtkOpenGLRenderUtilities.h>
#include <vtkOpenGLRenderWindow.h>
#include <vtkOpenGLShaderCache.h>
#include <vtkOpenGLState.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkShaderProgram.h>
#include <vtkTextureObject.h>

#include <algorithm>
#include <cmath>
#include <limits>

vtkStandardNewMacro(PointSplatActor);

namespace {

// Each fragment of the quad takes its own pixel of the picture: no filtering. The quad's
// texture coordinates run from 0 to 1 over the pixels covered, so a fragment at a pixel's centre
// is half a pixel into it.
const char* const fragmentDeclarations = "uniform sampler2D colors;\n"
                                         "uniform sampler2D depths;\n"
                                         "uniform vec2 size;\n";
// A texel with alpha below 0.5 is discarded, so whatever was drawn behind it stays. Writing
// gl_FragDepth replaces the flat quad's depth with the picture's own, which is what the depth test
// compares with the other widgets. In a picture 200 wide, the centre of pixel 3 has texCoord 3.5 /
// 200, which gives 3.5 and so texel 3.
const char* const fragmentBody = "  ivec2 texel = ivec2(floor(texCoord * size));\n"
                                 "  vec4 color = texelFetch(colors, texel, 0);\n"
                                 "  if (color.a < 0.5) { discard; }\n"
                                 "  gl_FragDepth = texelFetch(depths, texel, 0).r;\n"
                                 "  gl_FragData[0] = vec4(color.rgb, 1.0);\n";

// One pixel layout in both OpenGL's and VTK's terms; the memory handed to upload must match it.
struct TextureFormat {
    unsigned internalFormat;
    unsigned format;
    unsigned type;
    int components;
    int vtkType;
};
const TextureFormat colorFormat{GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, VTK_UNSIGNED_CHAR};
const TextureFormat depthFormat{GL_R32F, GL_RED, GL_FLOAT, 1, VTK_FLOAT};

vtkSmartPointer<vtkTextureObject> makeTexture(vtkOpenGLRenderWindow& window, cv::Size size, const TextureFormat& format)
{
    auto texture = vtkSmartPointer<vtkTextureObject>::New();
    // The context first: setting it resets the formats.
    texture->SetContext(&window);
    texture->SetWrapS(vtkTextureObject::ClampToEdge);
    texture->SetWrapT(vtkTextureObject::ClampToEdge);
    texture->SetMinificationFilter(vtkTextureObject::Nearest);
    texture->SetMagnificationFilter(vtkTextureObject::Nearest);
    texture->SetInternalFormat(format.internalFormat);
    texture->SetFormat(format.format);
    texture->SetDataType(format.type);
    texture->Allocate2D(static_cast<unsigned>(size.width), static_cast<unsigned>(size.height), format.components,
                        format.vtkType);
    return texture;
}

// Fills the texture from texel (0, 0), whatever part of the viewport the pixels come from; the
// size must not exceed the allocated one. The texture stays active afterwards, since draw still
// needs its unit.
void upload(vtkTextureObject& texture, const TextureFormat& format, cv::Size size, const void* pixels)
{
    texture.Activate();
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, format.format, format.type, pixels);
}

// The bounds of the points that have depth; uninitialised when none has.
void boundsOf(const cv::Mat& cloud, double bounds[6])
{
    // Starts inverted, so that the first point sets both ends; if no point follows, low stays
    // above high and the test after the loop leaves the bounds uninitialised.
    float low[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                    std::numeric_limits<float>::max()};
    float high[3] = {-low[0], -low[1], -low[2]};
    for (int row = 0; row < cloud.rows; ++row) {
        const cv::Vec3f* points = cloud.ptr<cv::Vec3f>(row);
        for (int column = 0; column < cloud.cols; ++column) {
            const cv::Vec3f& p = points[column];
            if (std::isnan(p[2])) {
                continue;
            }
            for (int axis = 0; axis < 3; ++axis) {
                low[axis] = std::min(low[axis], p[axis]);
                high[axis] = std::max(high[axis], p[axis]);
            }
        }
    }
    vtkMath::UninitializeBounds(bounds);
    if (low[0] <= high[0]) {
        for (int axis = 0; axis < 3; ++axis) {
            bounds[2 * axis] = low[axis];
            bounds[2 * axis + 1] = high[axis];
        }
    }
}

}  // namespace

PointSplatActor::PointSplatActor()
{
    // The array has no initialiser of its own, and GetBounds may be asked before the first
    // setCloud.
    vtkMath::UninitializeBounds(cloudBounds_);
    vtkNew<vtkPolyDataMapper> mapper;
    mapper->SetInputConnection(exported_->GetOutputPort());
    exported_->Update();
    SetMapper(mapper);
}

// Defined here, where vtkOpenGLQuadHelper is a complete type: the header only declares it, and the
// unique_ptr needs the whole type to delete it.
PointSplatActor::~PointSplatActor() = default;

void PointSplatActor::setCloud(const cv::Mat& cloud, const cv::Mat& colors)
{
    // Throws before any member changes, so the previous cloud stays. A default-constructed cv::Mat
    // fails here too, as its type is CV_8UC1; an empty cloud has to carry the type CV_32FC3.
    CV_Assert(cloud.type() == CV_32FC3);
    cloud_ = cloud.isContinuous() ? cloud : cloud.clone();
    if (colors.type() == CV_8UC3 && colors.size() == cloud.size()) {
        colors_ = colors.isContinuous() ? colors : colors.clone();
    } else {
        colors_ = cv::Mat(cloud.size(), CV_8UC3, cv::Scalar::all(255));
    }
    boundsOf(cloud_, cloudBounds_);
    exported_->setCloud(cloud_, colors_);
    Modified();
}

// The box around the eight transformed corners of the cloud's own box; under a rotation it can be
// larger than the points need. The result is the inherited array, overwritten by the next call.
double* PointSplatActor::GetBounds()
{
    vtkMath::UninitializeBounds(Bounds);
    if (!vtkMath::AreBoundsInitialized(cloudBounds_)) {
        return Bounds;
    }
    vtkMatrix4x4* matrix = GetMatrix();
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of corner choose low or high for each axis: corner 5, binary 101, takes high x,
        // low y and high z.
        double point[4] = {cloudBounds_[corner & 1], cloudBounds_[2 + ((corner >> 1) & 1)],
                           cloudBounds_[4 + ((corner >> 2) & 1)], 1.0};
        matrix->MultiplyPoint(point, point);
        for (int axis = 0; axis < 3; ++axis) {
            const double value = point[axis] / point[3];
            // Corner 0 replaces the uninitialised values instead of being compared with them: VTK
            // marks these with a minimum of 1 and a maximum of -1, so a box from 2 to 3 would
            // otherwise keep 1 as its minimum.
            Bounds[2 * axis] = corner == 0 ? value : std::min(Bounds[2 * axis], value);
            Bounds[2 * axis + 1] = corner == 0 ? value : std::max(Bounds[2 * axis + 1], value);
        }
    }
    return Bounds;
}

int PointSplatActor::RenderOpaqueGeometry(vtkViewport* viewport)
{
    auto* renderer = vtkRenderer::SafeDownCast(viewport);
    // A selection pass (VTK's picking) draws nothing of it.
    if (renderer == nullptr || renderer->GetSelector() != nullptr || cloud_.empty()) {
        return 0;
    }
    auto* window = vtkOpenGLRenderWindow::SafeDownCast(renderer->GetRenderWindow());
    int width = 0, height = 0, left = 0, bottom = 0;
    // The size and origin of the renderer's viewport in the window: the picture is as large as the
    // viewport, and draw adds the origin.
    renderer->GetTiledSizeAndOrigin(&width, &height, &left, &bottom);
    if (window == nullptr || width <= 0 || height <= 0 || !prepare(*window, cv::Size(width, height))) {
        return 0;
    }
    const int pointSize = static_cast<int>(std::lround(GetProperty()->GetPointSize()));
    splatPoints(cloud_, clipFromCloud(*renderer), pointSize, splats_, pixelAngle_);
    resolveSplats(splats_, colors_);
    if (!splats_.covered.empty()) {
        draw(*window, cv::Point(left, bottom));
    }
    return 1;
}

// As VTK's own mappers project: the camera's view and projection for this render's viewport,
// then the widget's pose.
cv::Matx44d PointSplatActor::clipFromCloud(vtkRenderer& renderer)
{
    // -1 and 1 are the depths given to the near and far planes, OpenGL's clip range. VTK's
    // elements and cv::Matx both run row by row, so they are copied without transposing.
    vtkMatrix4x4* clipFromWorld =
        renderer.GetActiveCamera()->GetCompositeProjectionTransformMatrix(renderer.GetTiledAspectRatio(), -1, 1);
    const cv::Matx44d camera(&clipFromWorld->Element[0][0]);
    return camera * cv::Matx44d(&GetMatrix()->Element[0][0]);
}

// Makes what is absent or no longer fits, and returns false when the shader program is not usable,
// in which case nothing is drawn.
bool PointSplatActor::prepare(vtkOpenGLRenderWindow& window, cv::Size size)
{
    if (window_ != &window) {
        if (window_ != nullptr) {
            // OpenGL objects belong to their window's context, so the old ones go first. The call
            // also clears window_ and the buffer's size, hence window_ is set after it and the
            // checks below rebuild everything.
            ReleaseGraphicsResources(window_);
        }
        window_ = &window;
    }
    if (openGLRenderer_.empty()) {
        const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        openGLRenderer_ = name != nullptr ? name : "unknown";
    }
    if (splats_.size != size) {
        clearSplats(splats_, size);
        if (colorTexture_) {
            colorTexture_->ReleaseGraphicsResources(&window);
            depthTexture_->ReleaseGraphicsResources(&window);
        }
        // Clearing this pointer alone is enough: the two textures are made together, and the next
        // block replaces both.
        colorTexture_ = nullptr;
    }
    if (!colorTexture_) {
        colorTexture_ = makeTexture(window, size, colorFormat);
        depthTexture_ = makeTexture(window, size, depthFormat);
    }
    if (!quad_ || quad_->Program == nullptr) {
        std::string fragmentShader = vtkOpenGLRenderUtilities::GetFullScreenQuadFragmentShaderTemplate();
        vtkShaderProgram::Substitute(fragmentShader, "//VTK::FSQ::Decl", fragmentDeclarations);
        vtkShaderProgram::Substitute(fragmentShader, "//VTK::FSQ::Impl", fragmentBody);
        quad_ = std::make_unique<vtkOpenGLQuadHelper>(
            &window, vtkOpenGLRenderUtilities::GetFullScreenQuadVertexShader().c_str(), fragmentShader.c_str(), "");
    } else {
        // Other props may have bound their own programs since the last render, and draw sets its
        // uniforms on the bound one.
        window.GetShaderCache()->ReadyShaderProgram(quad_->Program);
    }
    return quad_->Program != nullptr && quad_->Program->GetCompiled();
}

// One quad over the covered pixels; every state it changes is given back as VTK set it.
void PointSplatActor::draw(vtkOpenGLRenderWindow& window, cv::Point origin)
{
    const cv::Rect covered = splats_.covered;
    vtkOpenGLState* state = window.GetState();
    // These objects put the state back when they are destroyed, so they need names that live to
    // the end of the function.
    const vtkOpenGLState::ScopedglViewport savedViewport(state);
    const vtkOpenGLState::ScopedglDepthMask savedDepthMask(state);
    const vtkOpenGLState::ScopedglDepthFunc savedDepthFunc(state);
    const vtkOpenGLState::ScopedglEnableDisable savedDepthTest(state, GL_DEPTH_TEST);
    const vtkOpenGLState::ScopedglEnableDisable savedBlend(state, GL_BLEND);

    // Both formats take four bytes a texel, so rows of any width meet this alignment without
    // padding: 3 texels are 12 bytes.
    state->vtkglPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    upload(*colorTexture_, colorFormat, covered.size(), splats_.colors.data());
    upload(*depthTexture_, depthFormat, covered.size(), splats_.depths.data());
    // From viewport to window pixels: with the viewport's left edge at 640 and covered.x at 10,
    // the quad starts at 650.
    const int quadOrigin[2] = {origin.x + covered.x, origin.y + covered.y};
    // The units are known only once upload has activated the textures.
    quad_->Program->SetUniformi("colors", colorTexture_->GetTextureUnit());
    quad_->Program->SetUniformi("depths", depthTexture_->GetTextureUnit());
    const float size[2] = {static_cast<float>(covered.width), static_cast<float>(covered.height)};
    // The covered size, not the texture's: only that corner of the texture was filled.
    quad_->Program->SetUniform2f("size", size);

    // OpenGL writes no depth while the test is off, so the test is needed for later widgets to be
    // hidden as well.
    state->vtkglEnable(GL_DEPTH_TEST);
    state->vtkglDepthFunc(GL_LEQUAL);
    state->vtkglDepthMask(GL_TRUE);
    state->vtkglDisable(GL_BLEND);
    // Shrinks the full-screen quad to the covered pixels, one fragment to each texel.
    state->vtkglViewport(quadOrigin[0], quadOrigin[1], covered.width, covered.height);
    quad_->Render();
    depthTexture_->Deactivate();
    colorTexture_->Deactivate();
}

void PointSplatActor::ReleaseGraphicsResources(vtkWindow* window)
{
    if (colorTexture_) {
        colorTexture_->ReleaseGraphicsResources(window);
        depthTexture_->ReleaseGraphicsResources(window);
    }
    colorTexture_ = nullptr;
    depthTexture_ = nullptr;
    if (quad_) {
        quad_->ReleaseGraphicsResources(window);
    }
    quad_.reset();
    window_ = nullptr;
    // Makes the next prepare clear the buffer anew, even for a viewport of the same size.
    splats_.size = cv::Size();
    Superclass::ReleaseGraphicsResources(window);
}

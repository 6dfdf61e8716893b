/*
 * Builds one GLX window with an OpenGL 4.5 compatibility context on the first request and keeps it
 * behind a process-wide pointer that later requests share. Setup runs in a constructor that stores
 * the reason for a failure as text, so an empty text means the context is usable. A failed attempt
 * stays in place and gives the same reason again until release() deletes it. Pixel reads go to
 * whichever context is current, so they need a successful makeCurrent() first.
 */
#include "GLTestContext.h"

#include <GL/glew.h>
#include <GL/glx.h>

namespace qztest {

namespace {

struct Context {
  Display* display = nullptr;
  Window window = 0;
  Colormap colormap = 0;
  GLXWindow surface = 0;
  GLXContext context = nullptr;
  std::string error;

  Context() {
    display = XOpenDisplay(nullptr);
    if (!display) {
      error = "no X display (the tests run under xvfb-run -a)";
      return;
    }
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_DOUBLEBUFFER, True, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_RED_SIZE, 8,
                              GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8, GLX_DEPTH_SIZE, 24, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (!configs || count == 0) {
      error = "no GLX frame buffer configuration";
      return;
    }
    // The handle is copied out first, because XFree gives back the list that holds it.
    const GLXFBConfig config = configs[0];
    XFree(configs);
    // A window rather than a pixel buffer: Mesa's software path presents
    // pixel buffers through an image request the X server refuses for them.
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (!visual) {
      error = "no X visual for the GLX configuration";
      return;
    }
    XSetWindowAttributes windowAttributes{};
    // The window's visual may differ from the root window's, and X then refuses an inherited
    // colormap, so the window gets one made for its own visual.
    colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    windowAttributes.colormap = colormap;
    window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, GLTestContext::kSize,
                           GLTestContext::kSize, 0, visual->depth, InputOutput, visual->visual, CWColormap,
                           &windowAttributes);
    XFree(visual);
    surface = glXCreateWindow(display, config, window, nullptr);
    using tCreate = GLXContext (*)(Display*, GLXFBConfig, GLXContext, Bool, const int*);
    const auto create = reinterpret_cast<tCreate>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")));
    const int version[] = {GLX_CONTEXT_MAJOR_VERSION_ARB, 4, GLX_CONTEXT_MINOR_VERSION_ARB, 5,
                           GLX_CONTEXT_PROFILE_MASK_ARB, GLX_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB, None};
    context = create ? create(display, config, nullptr, True, version) : nullptr;
    // GLEW loads its entry points through the current context, so this must succeed before
    // glewInit().
    if (!context || !surface || !glXMakeContextCurrent(display, surface, surface, context)) {
      error = "no OpenGL 4.5 compatibility context";
      return;
    }
    if (glewInit() != GLEW_OK) error = "GLEW cannot load the entry points";
    // Errors raised while loading are cleared here, or they would fail a test's first glGetError()
    // check.
    while (glGetError() != GL_NO_ERROR) {
    }
  }

  // Also runs after a setup that stopped halfway, hence the test of each handle. The context is
  // detached first, since GLX puts off destroying a current one, and the surface goes before the
  // window it wraps.
  ~Context() {
    if (!display) return;
    glXMakeContextCurrent(display, None, None, nullptr);
    if (context) glXDestroyContext(display, context);
    if (surface) glXDestroyWindow(display, surface);
    if (window) XDestroyWindow(display, window);
    if (colormap) XFreeColormap(display, colormap);
    // The display stays open: closing it unloads Mesa's driver, whose own
    // process-wide allocations would then show as leaks under the leak
    // checker; loaded, they stay reachable from its data.
    XFlush(display);
  }
};

Context*& process() {
  static Context* sContext = nullptr;
  return sContext;
}

} // namespace

bool GLTestContext::makeCurrent(std::string* error) {
  if (!process()) process() = new Context();
  Context& context = *process();
  if (error) *error = context.error;
  if (!context.error.empty()) return false;
  return glXMakeContextCurrent(context.display, context.surface, context.surface, context.context);
}

void GLTestContext::release() {
  delete process();
  process() = nullptr;
}

// Coordinates count from the lower left corner, as in glReadPixels.
std::array<unsigned char, 4> GLTestContext::readPixel(int x, int y) {
  std::array<unsigned char, 4> pixel{};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

} // namespace qztest

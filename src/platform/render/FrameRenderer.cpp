/*
 * Draws the engine's frames into a window or an off-screen surface and writes the pictures asked
 * for. beginFrame opens a GUI pass; endFrame closes it, draws the scene, the camera's effects, the
 * GUI and the error panel in that order, saves the pictures due and then presents. With a window,
 * chooseTarget selects the window or a frame texture at the start of a drawing, and present relies
 * on that choice. Without a window, screenshots or drawEveryFrame there is no renderer, and at
 * most GUI passes run. pollEvents turns window input into steps for the coming frame.
 */
#include "platform/render/FrameRenderer.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/engine/Camera.h"
#include "platform/engine/Engine.h"
#include "platform/engine/HostError.h"
#include "platform/engine/Log.h"
#include "platform/engine/Pointer.h"
#include "platform/engine/Shader.h"
#include "platform/render/ErrorPanel.h"
#include "platform/render/ImGuiGui.h"
#include "platform/render/KeyInput.h"
#include "platform/render/Letterbox.h"
#include "platform/render/LostWindow.h"
#include "platform/render/PictureWriter.h"
#include "platform/render/SceneDrawer.h"
#include "platform/render/TextureCache.h"
#include "platform/render/WholeFile.h"

namespace render {
namespace {

// Call it right after the SDL call that failed: SDL keeps one error text, which a later failure
// replaces.
std::string sdlError(const std::string& what) { return what + ": " + SDL_GetError(); }

// How often a held window is drawn again without being asked (a changed variable shows).
constexpr std::chrono::milliseconds kHeldRedraw(250);

bool showsOnAScreen(const char* driver) {
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

}  // namespace

FrameRenderer::FrameRenderer(engine::Engine& engine, RenderSettings settings)
    : settings_(std::move(settings)), engine_(engine) {
  const int w = settings_.width, h = settings_.height;
  if (w < 1 || h < 1 || w > MAXIMUM_SIDE || h > MAXIMUM_SIDE)
    throw engine::HostError("screen size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range (1 to " +
                            std::to_string(MAXIMUM_SIDE) + ")");
  // Several files may be due at one frame; each gets its own entry.
  for (const auto& shot : settings_.screenshots) due_.emplace(shot.frame, shot.file);
  if (settings_.window) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw engine::HostError(sdlError("cannot open a window"));
    // Without a reachable display SDL falls back to its offscreen driver: the run would go on in a
    // window nobody sees or can close. A driver without a screen counts only when it was asked for.
    if (!SDL_getenv("SDL_VIDEODRIVER") && !showsOnAScreen(SDL_GetCurrentVideoDriver())) {
      // Balances the SDL_InitSubSystem above; sdlVideo_ is still false here, so nothing else would
      // do it.
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      throw engine::HostError("cannot open a window: no display could be reached (check DISPLAY or WAYLAND_DISPLAY)");
    }
    sdlVideo_ = true;
    // High-DPI displays give the window their full pixels, which the frame is scaled into.
    Uint32 flags = SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (settings_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow(settings_.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!window_) throw engine::HostError(sdlError("cannot open a window"));
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
    // The software renderer is the fallback when the default choice fails. Both are asked for
    // target textures, because a scaled frame is drawn into one first.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | SDL_RENDERER_TARGETTEXTURE);
    watchForLostWindow(window_);
  } else if (!due_.empty() || settings_.drawEveryFrame) {
    // Four bytes a pixel, in the same format that the pixels are read back in for effects and
    // screenshots.
    surface_ = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ABGR8888);
    if (!surface_) throw engine::HostError(sdlError("cannot make the frame surface"));
    renderer_ = SDL_CreateSoftwareRenderer(surface_);
  }
  if ((settings_.window || surface_) && !renderer_) throw engine::HostError(sdlError("cannot make a renderer"));
  if (renderer_) textures_ = std::make_unique<TextureCache>(renderer_);
  engine_.setGraphicsInfo(describe());
  engine_.setFrameOutput(this);
}

FrameRenderer::~FrameRenderer() {
  // The engine lets go of this object and of the GUI before either is taken apart. After that,
  // things go before what they were made from: the scene and the error panel before the GUI whose
  // font they use, textures before the renderer, and the renderer before its surface or window.
  engine_.setFrameOutput(nullptr);
  engine_.setGui(nullptr);
  if (gui_) {
    gui_->endPass();
    scene_.reset();
    errorPanel_.reset();
    if (backendReady_) ImGui_ImplSDLRenderer_Shutdown();
    gui_.reset();
  }
  textures_.reset();
  if (effectTexture_) SDL_DestroyTexture(effectTexture_);
  if (frame_) SDL_DestroyTexture(frame_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
  if (window_) {
    SDL_DestroyWindow(window_);
    settleWindowErrors();
  }
  if (sdlVideo_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// What SDL tells of the renderer and, with a window, of its display. Without a renderer (nothing is
// drawn) the software renderer is what a picture would use.
engine::GraphicsInfo FrameRenderer::describe() const {
  engine::GraphicsInfo info;
  SDL_version version;
  // Gives the version of the SDL library in use at run time, which can differ from the headers
  // compiled against.
  SDL_GetVersion(&version);
  info.deviceVendor = "SDL";
  info.deviceVersion = "SDL " + std::to_string(version.major) + "." + std::to_string(version.minor) + "." +
                       std::to_string(version.patch) + " 2D renderer";
  SDL_RendererInfo r;
  if (renderer_ && SDL_GetRendererInfo(renderer_, &r) == 0) {
    info.deviceName = r.name;
    info.deviceType = (r.flags & SDL_RENDERER_SOFTWARE) ? "Software" : "Hardware";
    // 0 is no limit of the renderer's own: the engine's texture limit holds.
    info.maxTextureSize = r.max_texture_width > 0 ? r.max_texture_width : MAXIMUM_SIDE;
  } else {
    info.deviceName = "software";
    info.deviceType = "Software";
    info.maxTextureSize = MAXIMUM_SIDE;
  }
  if (window_) {
    int display = SDL_GetWindowDisplayIndex(window_);
    SDL_DisplayMode mode;
    // SDL reports a refresh rate of 0 when it does not know it; info then keeps its default, as it
    // does for an unknown dpi.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
      info.refreshRate = mode.refresh_rate;
    float dpi = 0;
    if (display >= 0 && SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0) info.dpi = dpi;
  }
  return info;
}

std::vector<Screenshot> FrameRenderer::pendingScreenshots() const {
  std::vector<Screenshot> out;
  for (const auto& [frame, file] : due_) out.push_back({frame, file});
  return out;
}

const char* FrameRenderer::rendererName() const {
  SDL_RendererInfo info;
  if (!renderer_ || SDL_GetRendererInfo(renderer_, &info) != 0) return "none";
  return info.name;
}

// False, with one error logged, when the GUI cannot be made (its font is missing): frames then go
// on without GUI and pictures.
bool FrameRenderer::ensureGui(engine::Engine& engine) {
  // The GUI is made once, at the first frame that needs it. A failure is remembered in guiFailed_,
  // so later frames neither try again nor repeat the error.
  if (gui_) return true;
  if (guiFailed_) return false;
  try {
    gui_ = std::make_unique<ImGuiGui>(engine.screenWidth(), engine.screenHeight());
  } catch (const std::exception& e) {
    guiFailed_ = true;
    errors_.push_back(e.what());
    engine::Log::error(std::string("[luahost] no GUI and no pictures: ") + e.what());
    return false;
  }
  engine.setGui(gui_.get());
  return true;
}

void FrameRenderer::beginFrame(engine::Engine& engine, bool hasGui) {
  // A frame with GUI callbacks gets its pass even when it is not drawn. A frame with neither opens
  // no pass, and endFrame then returns at once because of inPass.
  const bool drawn = window_ || settings_.drawEveryFrame || due_.contains(engine.time().frameCount());
  if (!hasGui && !drawn) return;
  if (!ensureGui(engine)) return;
  if (drawn && renderer_ && !backendReady_) {
    ImGui_ImplSDLRenderer_Init(renderer_);
    backendReady_ = true;
  }
  // The backend's new frame comes before the GUI pass: it makes the font texture if there is none
  // yet.
  if (backendReady_) ImGui_ImplSDLRenderer_NewFrame();
  gui_->beginPass(engine);
}

void FrameRenderer::endFrame(engine::Engine& engine) {
  if (!gui_ || !gui_->inPass()) return;
  const int64_t frame = engine.time().frameCount();
  const bool drawn = renderer_ && (window_ || settings_.drawEveryFrame || due_.contains(frame));
  // Closed before the check below, so that a pass opened for an undrawn frame does not stay open.
  gui_->endPass();
  if (!drawn) return;
  draw(engine, true);
  auto [first, last] = due_.equal_range(frame);
  // Pictures are read back before present(), since SDL does not keep the back buffer's content
  // valid after presenting. A failed picture is noted and the others are still written.
  for (auto it = first; it != last; ++it)
    if (std::string failed = writePng(it->second); !failed.empty())
      errors_.push_back("cannot write screenshot " + it->second + ": " + failed);
  due_.erase(first, last);
  if (window_) present();
  else SDL_RenderFlush(renderer_);
  textures_->sweep();
}

void FrameRenderer::draw(engine::Engine& engine, bool withGui) {
  drawing_ = true;
  // A frame with a screenshot due is drawn at the game's size. A held redraw passes withGui as
  // false and writes no picture, so it may use the window's size.
  if (window_) chooseTarget(withGui && due_.contains(engine.time().frameCount()));
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (!scene_) scene_ = std::make_unique<SceneDrawer>(renderer_, *textures_, gui_->font(), surface_);
  scene_->draw(engine);
  // The scene's picture goes through the camera's effects; the GUI is drawn after, untouched.
  engine::Camera* camera = engine::Camera::main(engine);
  if (camera && camera->hasEffects()) postProcess(engine, *camera);
  if (withGui) ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
  if (engine.errorNotice().showing()) {
    if (!errorPanel_) errorPanel_ = std::make_unique<ErrorPanel>(gui_->font());
    errorPanel_->draw(engine.errorNotice().shown(), engine.screenWidth(), engine.screenHeight());
  }
  drawing_ = false;
}

void FrameRenderer::redrawHeld(engine::Engine& engine) {
  // drawing_ is set for the length of draw(), so a call that arrives from inside it returns here
  // instead of starting a second drawing over the first.
  if (!window_ || drawing_) return;
  const auto now = std::chrono::steady_clock::now();
  // An exposed or resized window is drawn at once. Otherwise a call 100 ms after the last held
  // drawing does nothing, and one after 250 ms draws.
  if (!exposed_ && now - heldDrawn_ < kHeldRedraw) return;
  exposed_ = false;
  heldDrawn_ = now;
  // The scene's texts need the GUI's font texture, made with the first frame's GUI pass; before
  // that (a start held for the debugger) the window is cleared.
  if (!gui_ || !backendReady_) {
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
    return;
  }
  // Leaves the GUI out, since no GUI pass is run while the game is held; the scene and a showing
  // error panel are drawn.
  draw(engine, false);
  present();
}

void FrameRenderer::chooseTarget(bool pictured) {
  int w = 0, h = 0;
  // Direct means that the window has exactly the game's size in pixels, so no frame texture is
  // needed. If SDL cannot tell the size, w and h stay 0 and the frame counts as scaled.
  const bool direct = SDL_GetRendererOutputSize(renderer_, &w, &h) == 0 && w == settings_.width && h == settings_.height;
  // Drawn at the size it is shown, so that edges and pictures stay sharp when scaled up (a
  // high-density display, a resized window); a frame that is pictured is drawn at the game's size.
  Letterbox box = Letterbox::fit(settings_.width, settings_.height, w, h);
  int frameWidth = settings_.width, frameHeight = settings_.height;
  if (!pictured && box.visible()) {
    frameWidth = std::clamp(static_cast<int>(std::lround(box.width)), 1, MAXIMUM_SIDE);
    frameHeight = std::clamp(static_cast<int>(std::lround(box.height)), 1, MAXIMUM_SIDE);
  }
  // The texture is kept while its size fits. A pictured frame in an enlarged window changes the
  // size, so the texture is remade for that frame and again for the next one.
  if (!direct && (!frame_ || frameWidth != frameWidth_ || frameHeight != frameHeight_)) {
    if (frame_) SDL_DestroyTexture(frame_);
    frame_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_TARGET, frameWidth, frameHeight);
    frameWidth_ = frameWidth;
    frameHeight_ = frameHeight;
    if (!frame_) {
      errors_.push_back(sdlError("cannot make the window's frame"));
      return;  // drawn straight into the window's corner instead
    }
    SDL_SetTextureScaleMode(frame_, SDL_ScaleModeLinear);
  }
  const bool scaled = !direct && frame_;
  // Logs the first choice and each switch between the two ways; a resize that stays scaled logs
  // nothing.
  if (!targetChosen_ || scaled != scaled_)
    engine::Log::debug(scaled ? "[luahost] window " + std::to_string(w) + "x" + std::to_string(h) + ": the game's frame is scaled to fit"
                              : std::string("[luahost] window at the game's size: frames drawn straight into it"));
  scaled_ = scaled;
  targetChosen_ = true;
  SDL_SetRenderTarget(renderer_, scaled_ ? frame_ : nullptr);
  // A target starts at scale 1; the scene and the GUI draw in the game's pixels.
  if (scaled_)
    SDL_RenderSetScale(renderer_, static_cast<float>(frameWidth_) / static_cast<float>(settings_.width),
                       static_cast<float>(frameHeight_) / static_cast<float>(settings_.height));
}

// Gives the size in real pixels of what was just drawn, for reading it back: the frame texture
// when scaled, the game's size in a window otherwise, and the surface's size without a window.
bool FrameRenderer::frameSize(int& width, int& height) const {
  if (scaled_) {
    width = frameWidth_;
    height = frameHeight_;
    return true;
  }
  if (window_) {
    width = settings_.width;
    height = settings_.height;
    return true;
  }
  return SDL_GetRendererOutputSize(renderer_, &width, &height) == 0;
}

void FrameRenderer::present() {
  if (!scaled_) {
    SDL_RenderPresent(renderer_);
    return;
  }
  // The target must be the window again before its size is asked for, as SDL answers with the size
  // of the current target. The clear paints the bars that the letterbox leaves around the frame
  // black.
  SDL_SetRenderTarget(renderer_, nullptr);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) {
    Letterbox box = Letterbox::fit(settings_.width, settings_.height, w, h);
    SDL_FRect to{box.x, box.y, box.width, box.height};
    if (box.visible()) SDL_RenderCopyF(renderer_, frame_, nullptr, &to);
  }
  SDL_RenderPresent(renderer_);
}

// Mouse positions come in window points, while the letterbox is laid out in pixels. In a window
// 800 points and 1600 pixels wide the density is 2, so x = 100 becomes pixel 200 before the
// letterbox maps it to the game. An unknown or empty window size gives a default vector and avoids
// dividing by zero.
engine::Vector2 FrameRenderer::toGame(int x, int y) const {
  int points = 0, pointsHigh = 0, pixels = 0, pixelsHigh = 0;
  SDL_GetWindowSize(window_, &points, &pointsHigh);
  if (SDL_GetRendererOutputSize(renderer_, &pixels, &pixelsHigh) != 0 || points < 1 || pointsHigh < 1) return {};
  Letterbox box = Letterbox::fit(settings_.width, settings_.height, pixels, pixelsHigh);
  const float density = static_cast<float>(pixels) / static_cast<float>(points);
  const float densityHigh = static_cast<float>(pixelsHigh) / static_cast<float>(pointsHigh);
  return {box.gameX(static_cast<float>(x) * density), box.gameY(static_cast<float>(y) * densityHigh)};
}

void FrameRenderer::toggleFullscreen() {
  // The desktop flag is made of several bits, one of them shared with plain fullscreen, so the
  // whole mask is compared and not just tested for nonzero.
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

// Reads the drawn scene back from the renderer, lets the camera change the pixels in memory and
// copies the result over the whole target. When a step fails it returns early and the scene stays
// as drawn, without effects.
void FrameRenderer::postProcess(engine::Engine& engine, engine::Camera& camera) {
  int w = 0, h = 0;
  if (!frameSize(w, h)) return;
  picture_.resize(w, h);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, picture_.pixels.data(), w * 4) != 0) return;
  engine::Shader::time = static_cast<float>(engine.time().time());
  camera.postProcess(picture_);
  // The texture is reused from frame to frame and remade when the frame's size changes, as it does
  // with a resized window.
  if (!effectTexture_ || effectWidth_ != w || effectHeight_ != h) {
    if (effectTexture_) SDL_DestroyTexture(effectTexture_);
    effectTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    effectWidth_ = w;
    effectHeight_ = h;
  }
  if (!effectTexture_) return;
  SDL_UpdateTexture(effectTexture_, nullptr, picture_.pixels.data(), w * 4);
  // Without blending the changed picture replaces the scene; its alpha would otherwise mix the
  // two.
  SDL_SetTextureBlendMode(effectTexture_, SDL_BLENDMODE_NONE);
  SDL_RenderCopy(renderer_, effectTexture_, nullptr, nullptr);
}

// Returns an empty text on success, else the reason. A picture handed to the writer's thread also
// returns empty here, and its failure shows up later through errors().
std::string FrameRenderer::writePng(const std::string& file) {
  int w = 0, h = 0;
  if (!frameSize(w, h)) return SDL_GetError();
  // Four bytes a pixel with no padding between rows: 800x600 takes 1920000 bytes, with a pitch of
  // 3200.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ABGR8888, pixels.data(), w * 4) != 0) return SDL_GetError();
  // One picture is written at once; of several, each goes to the writer's thread and the frames go on.
  if (settings_.screenshots.size() < 2) return writePicture(pixels.data(), w, h, file);
  writer_->submit({std::move(pixels), w, h, file});
  return "";
}

const std::vector<std::string>& FrameRenderer::errors() const {
  // Pictures still being written belong to the run's outcome: wait for them.
  for (std::string& failed : writer_->finish()) errors_.push_back(std::move(failed));
  return errors_;
}

void FrameRenderer::pollEvents(engine::Engine& engine) {
  if (!window_) return;
  // Input read now takes effect in the coming frame: polled at frame 10, a press is scheduled for
  // 11. A release in the same poll goes to 12, while the release of a button pressed in an earlier
  // poll goes to 11.
  const int64_t next = engine.time().frameCount() + 1;
  bool pressed = false;
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    // Key repeats are left out, so holding F11 switches once. The event still goes on to
    // scheduleKeyEvent below.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_F11 && !event.key.repeat) toggleFullscreen();
    if (scheduleKeyEvent(engine, event, next)) continue;
    switch (event.type) {
      case SDL_QUIT: engine.requestQuit(); break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) engine.requestQuit();
        // Lets redrawHeld draw at its next call without waiting out its interval.
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          exposed_ = true;
        break;
      case SDL_MOUSEMOTION:
        engine.pointer().schedule({next, engine::PointerStep::Action::Move, toGame(event.motion.x, event.motion.y)});
        break;
      case SDL_MOUSEBUTTONDOWN:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        pressed = true;
        engine.pointer().schedule({next, engine::PointerStep::Action::Press, toGame(event.button.x, event.button.y)});
        break;
      case SDL_MOUSEBUTTONUP:
        if (event.button.button != SDL_BUTTON_LEFT) break;
        // A click within one poll still holds the button for one frame.
        engine.pointer().schedule(
            {pressed ? next + 1 : next, engine::PointerStep::Action::Release, toGame(event.button.x, event.button.y)});
        break;
      default: break;
    }
  }
  if (windowLost()) engine.requestQuit();  // as a close by the window manager
}

// Turns an exception from the constructor into a null result, with its text in error when the
// caller passed one. The caller owns the presenter returned.
Presenter* luahost_make_presenter(engine::Engine& engine, const RenderSettings& settings, std::string* error) {
  try {
    return new FrameRenderer(engine, settings);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return nullptr;
  }
}

}  // namespace render

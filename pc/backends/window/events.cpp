/*
 * Turns one SDL event into one WindowRequest for the caller to carry out; nothing here touches the
 * window. An event that asks for nothing gives the default kind. Key events go through readKey,
 * which tries the hotkeys first and the BIOS key map second. The held hotkeys are the only state
 * kept between calls, so releases must be passed in as well as presses.
 */
#include "window/events.h"

#include <algorithm>

#include "window/keymap.h"

namespace pc::window {

WindowRequest WindowInput::read(const SDL_Event& event) {
  using Kind = WindowRequest::Kind;
  switch (event.type) {
    case SDL_QUIT: return {Kind::quit};
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        // SDL sends this for a size set from outside the program and SIZE_CHANGED for other
        // changes too, so only this one reports a size.
        case SDL_WINDOWEVENT_RESIZED: {
          WindowRequest resize{Kind::resize};
          resize.width = event.window.data1;
          resize.height = event.window.data2;
          return resize;
        }
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED: return {Kind::redraw};
        case SDL_WINDOWEVENT_CLOSE: return {Kind::close};
        default: return {};
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP: return readKey(event.key);
    case SDL_MOUSEBUTTONDOWN:
    case SDL_CONTROLLERBUTTONDOWN: return {Kind::answer};
    case SDL_MOUSEMOTION: return {Kind::pointerMoved};
    case SDL_CONTROLLERDEVICEADDED:
    case SDL_CONTROLLERDEVICEREMOVED: {
      WindowRequest controller{event.type == SDL_CONTROLLERDEVICEADDED ? Kind::controllerAdded
                                                                       : Kind::controllerRemoved};
      controller.which = event.cdevice.which;
      return controller;
    }
    default: return {};
  }
}

WindowRequest WindowInput::readKey(const SDL_KeyboardEvent& event) {
  const SDL_Keysym& key = event.keysym;
  // Matched by scancode alone, so a release counts whatever the modifiers are by then: after
  // Alt+Enter, letting go of Alt and then Enter still removes Enter.
  const auto held = std::find(heldHotkeys_.begin(), heldHotkeys_.end(), key.scancode);
  if (event.type == SDL_KEYUP) {
    if (held != heldHotkeys_.end()) heldHotkeys_.erase(held);
    return {};
  }
  const Hotkey hotkey = hotkeyFor(static_cast<std::uint16_t>(key.scancode), keyMods(key.mod));
  if (hotkey != Hotkey::none) {
    // Held down, the key repeats (with SDL's mark, or as presses of their own where the key's
    // state was lost meanwhile): the hotkey acts at its first press only.
    if (event.repeat || held != heldHotkeys_.end()) return {};
    heldHotkeys_.push_back(key.scancode);
    WindowRequest request{WindowRequest::Kind::hotkey};
    request.hotkey = hotkey;
    return request;
  }
  // Repeats are not filtered here: a held key that has a word gives it again each time.
  const auto word = biosKeyWord(key.scancode, key.sym, key.mod);
  if (!word) return {};
  WindowRequest request{WindowRequest::Kind::key};
  request.key = *word;
  return request;
}

}  // namespace pc::window

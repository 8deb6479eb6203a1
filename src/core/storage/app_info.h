#pragma once

// The application's identity: the one place these values are defined.
namespace tallyrook::core {

inline constexpr const char* APP_NAME = "Tallyrook";
inline constexpr const char* PRODUCT_NAME = "Tallyrook \u2014 Inventory Management System";
inline constexpr const char* APP_VERSION = "1.1.0";
inline constexpr const char* RELEASE_YEAR = "2026";
// Carries no version: the taskbar groups buttons and keeps pinned shortcuts by
// this identity, so it must stay identical across releases.
inline constexpr const char* APP_USER_MODEL_ID = "Tallyrook.Desktop";

} // namespace tallyrook::core

#pragma once

// Keeps the plugin's library safe to unload once its last user is gone.
//
// Hosts free the last instance (LV2 cleanup, the last release of a VST3 component) and may dlclose
// the library right after. By then nothing of the library may still run: every thread it started
// must have ended, the framework's timer and message threads included. The framework stops those
// when its last user goes, but it detaches every thread it starts, so a stopped thread may still be
// on its way out through the library's code after the framework has let go of it; and a library
// that only ever showed an LV2 UI (its copy of the framework serving a plugin instance from another
// copy of the bundle) never shuts the framework down at all, leaving its timer thread running.
//
// The entry points count their users in and out here. A user that the framework itself does not
// count (an LV2 UI) holds the framework up while it lives. When the last user leaves and the
// framework has shut down, every thread the library started is joined before leave() returns; the
// next user starts the framework, and its threads, afresh.
namespace morvanta::LibraryLife
{

enum class Framework
{
    countedByFramework, // the framework's own object counts itself (an LV2 instance, a VST3 component)
    holdForIt           // the framework knows nothing of this user: held up from enter() to leave()
};

// Before creating a user, from any thread.
void enter (Framework);

// After the user is gone (or its creation failed), from any thread but one the library started.
void leave (Framework);

// With no user left and the framework shut down, joins what the library's threads left behind; for
// the last release of a factory, when a view or controller outlived the last component.
void settle();

} // namespace morvanta::LibraryLife

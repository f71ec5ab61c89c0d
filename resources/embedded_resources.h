#pragma once
// The pictures and the icon compiled into the program, served from wx's memory file
// system; the image handlers must be registered first.

/// Puts the built-in pictures, the icon and their XRC document into wx's
/// memory file system and loads the document into the global XRC resource, so
/// "Logo", "Resend" and "AppIcon" load without any file on disk. The image
/// handlers for PNG and ICO must be registered already. Later calls do nothing.
void RegisterEmbeddedResources();

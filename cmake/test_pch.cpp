// Carries the precompiled header shared by the GoogleTest programs.

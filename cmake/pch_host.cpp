// The one file of a precompiled header's host target (cmake/vey.cmake, vey_pch): it exists so that the
// header is built once, with the definitions and options its users share.

// Test support for the transport; the headers beside this file hold the small helpers.

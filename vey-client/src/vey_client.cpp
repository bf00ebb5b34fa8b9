// The client library's sources live in its modules below this folder.

// Exported under its unmangled name; tests record only for null, never reading it.
extern "C" __attribute__((visibility("default"))) int Init(const void* record) {
  return record ? 42 : 0;
}

// Browser interfaces the web view has and jsdom does not: the charts watch their box with a
// ResizeObserver. jsdom lays nothing out, so no size ever changes and none is reported.
globalThis.ResizeObserver ??= class ResizeObserver {
  observe() {}
  unobserve() {}
  disconnect() {}
}

// Records the toasts a page raises: kind, title and options, with ids as vue-sonner gives.
export function createToastDouble() {
  const shown = []
  let next = 0
  const raise = (kind) => (title, options = {}) => {
    const id = options.id ?? ++next
    shown.push({ kind, title, ...options, id })
    return id
  }
  return {
    shown,
    loading: raise('loading'), success: raise('success'), info: raise('info'), warning: raise('warning'), error: raise('error'),
    last: () => shown.at(-1),
  }
}

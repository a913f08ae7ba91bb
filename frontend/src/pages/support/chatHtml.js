// Agent messages may carry HTML. It is shown only after DOMPurify keeps a short list of
// elements and attributes, with link and media addresses limited to http, https and mailto;
// links never open inside the web view.
import DOMPurify from 'dompurify'

const ALLOWED_TAGS = ['a', 'b', 'blockquote', 'br', 'code', 'em', 'i', 'li', 'ol', 'p', 'pre', 's', 'small', 'span',
  'strong', 'sub', 'sup', 'u', 'ul']
const ALLOWED_ATTR = ['href', 'rel', 'target', 'title']
export const SAFE_URL = /^(?:https?:|mailto:)/i

const HTML_START_TAG = /<[a-zA-Z]/
export const looksLikeHtml = (text) => HTML_START_TAG.test(String(text ?? ''))

export function isSafeUrl(url) {
  return SAFE_URL.test(String(url ?? '').trim())
}

export function sanitizeAgentHtml(html) {
  const purifier = DOMPurify(window)
  purifier.addHook('afterSanitizeAttributes', (node) => {
    if (node.tagName === 'A') {
      if (!isSafeUrl(node.getAttribute('href'))) node.removeAttribute('href')
      node.setAttribute('target', '_blank')
      node.setAttribute('rel', 'noopener noreferrer')
    }
  })
  return purifier.sanitize(String(html ?? ''), {
    ALLOWED_TAGS, ALLOWED_ATTR, ALLOW_DATA_ATTR: false, ALLOWED_URI_REGEXP: SAFE_URL,
  })
}

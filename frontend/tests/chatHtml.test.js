import { describe, expect, it } from 'vitest'
import { isSafeUrl, looksLikeHtml, sanitizeAgentHtml } from '../src/pages/support/chatHtml.js'

describe('agent HTML', () => {
  const cases = [
    ['a script element', 'Hi<script>alert(1)</script>', 'Hi'],
    ['an image with onerror', '<p>x<img src=x onerror="alert(1)"></p>', '<p>x</p>'],
    ['a javascript: link', '<a href="javascript:alert(1)">go</a>', '<a target="_blank" rel="noopener noreferrer">go</a>'],
    ['a style attribute', '<span style="color:red">red</span>', '<span>red</span>'],
    ['a class attribute', '<b class="big">bold</b>', '<b>bold</b>'],
    ['a data- attribute', '<em data-x="1">e</em>', '<em>e</em>'],
    ['a safe link', '<a href="https://kestrix.example/a" title="t">a</a>',
      '<a href="https://kestrix.example/a" title="t" target="_blank" rel="noopener noreferrer">a</a>'],
    ['a mailto link kept', '<a href="mailto:care@kestrix.example">m</a>',
      '<a href="mailto:care@kestrix.example" target="_blank" rel="noopener noreferrer">m</a>'],
    ['an iframe', '<iframe src="https://x"></iframe><ul><li>one</li></ul>', '<ul><li>one</li></ul>'],
  ]
  it.each(cases)('sanitises %s', (_name, html, expected) => {
    expect(sanitizeAgentHtml(html)).toBe(expected)
  })

  it('tells HTML from plain text and safe addresses from others', () => {
    expect(looksLikeHtml('a <b>b</b>')).toBe(true)
    expect(looksLikeHtml('1 < 2 and 3 > 2')).toBe(false)
    expect(isSafeUrl(' HTTPS://x')).toBe(true)
    expect(isSafeUrl('data:text/html,x')).toBe(false)
  })
})

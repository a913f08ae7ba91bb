import { describe, expect, it } from 'vitest'
import { FAQ_ENTRIES, PRODUCT_LINE, categoryCounts, filterFaq } from '../src/pages/support/faqData.js'

describe('support FAQ', () => {
  it('holds 35 entries in order, each in a known category', () => {
    expect(FAQ_ENTRIES.map((e) => e.id)).toEqual(Array.from({ length: 35 }, (_, i) => `faq-${String(i + 1).padStart(3, '0')}`))
    expect(categoryCounts(FAQ_ENTRIES)).toEqual({ Semua: 35, Garansi: 11, Asuransi: 9, Servis: 9, [PRODUCT_LINE]: 6 })
  })

  const searches = [
    ['"tlo" through a tag', ' TLO ', 'Semua', ['faq-007']],
    ['"tlo" among the service entries', 'tlo', 'Servis', []],
    ['an answer word within a category', 'cakung', 'Asuransi', ['faq-008']],
    ['a category alone', '', PRODUCT_LINE, ['faq-013', 'faq-014', 'faq-015', 'faq-016', 'faq-017', 'faq-018']],
  ]
  it.each(searches)('filters %s', (_name, text, category, ids) => {
    expect(filterFaq(FAQ_ENTRIES, text, category).map((e) => e.id)).toEqual(ids)
  })
})

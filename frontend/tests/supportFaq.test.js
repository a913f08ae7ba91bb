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

describe('FAQ tab', () => {
  it('searches "tlo", opens one entry at a time and resets an empty category', async () => {
    const { mount } = await import('@vue/test-utils')
    const { default: TroubleshootingFAQ } = await import('../src/pages/support/TroubleshootingFAQ.vue')
    const wrapper = mount(TroubleshootingFAQ)
    await wrapper.get('[data-test="faq-search"]').setValue('tlo')
    expect(wrapper.findAll('li').map((li) => li.attributes('data-test'))).toEqual(['faq-007'])
    expect(wrapper.get('[data-test="faq-heading"]').text().replace(/\s+/g, ' ')).toBe('Semua Pertanyaan · 1 pertanyaan untuk "tlo"')
    await wrapper.get('[data-test="faq-007"] button').trigger('click')
    expect(wrapper.get('[data-test="faq-answer"]').text()).toContain('Total Loss Only (TLO)')
    await wrapper.get('[data-test="faq-007"] button').trigger('click')
    expect(wrapper.find('[data-test="faq-answer"]').exists()).toBe(false)
    const servis = wrapper.findAll('[data-test="faq-category"]').find((b) => b.text().startsWith('Servis'))
    await servis.trigger('click')
    expect(wrapper.get('[data-test="faq-empty"]').text()).toContain('Tidak ada hasil ditemukan')
    await wrapper.get('[data-test="faq-empty"] button').trigger('click')
    expect(wrapper.findAll('li')).toHaveLength(35)
  })
})
